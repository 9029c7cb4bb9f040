// Small UTF-8 text helpers for user-typed names and search queries: code-point
// decoding, white-space trimming, lengths and cuts counted in characters
// (code points), and the letter/digit test used to split search words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::text {

// Decodes the code point starting at `pos` and advances `pos` past it. A
// malformed or truncated sequence yields U+FFFD and advances one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos);

// Unicode letters and digits (Latin with every Vietnamese letter, Greek,
// Cyrillic, the major other scripts, CJK): characters that start a word.
bool is_alnum(char32_t c);
// Combining marks (U+0300–U+036F and the other common mark blocks): they
// belong to the word before them, so a decomposed "ê" does not split a word,
// but they never start one.
bool is_combining_mark(char32_t c);
// Unicode White_Space.
bool is_space(char32_t c);

// Without the white space at either end.
std::string_view trim(std::string_view s);
// Number of code points.
std::size_t char_count(std::string_view s);
// The first `max_chars` code points.
std::string_view cut_chars(std::string_view s, std::size_t max_chars);
// `s` with every malformed UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view s);
// Every "đ" replaced by "d" and every "Đ" by "D".
std::string fold_d(std::string_view s);

}  // namespace tav::text
