// JSON decoding with the error model's conversion: a syntax error becomes
// E_CORRUPT "Dữ liệu JSON không hợp lệ" with the 1-based `line` it was found on.
// FastJson is the read-only view used for passes over big documents: it
// parses an order of magnitude faster than the editable DOM and costs a few
// bytes per value instead of tens.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <simdjson.h>
#include <string_view>

#include "error.h"

namespace tav {

// Arrays and objects nest at most this deep in any document the core reads:
// the fast parser's own limit, and the bound that keeps every recursive walk
// over a parsed value (writing, copying, comparing) within a thread's stack.
inline constexpr std::size_t kMaxDocumentDepth = 1023;

// The offset of the first '[' or '{' in `text` that opens a level deeper than
// `limit`, found without parsing (brackets inside strings do not count);
// nothing when the text stays within it. Text that is not JSON is scanned as
// far as it goes.
std::optional<std::size_t> too_deep_at(std::string_view text, std::size_t limit);

// Whether arrays and objects in `value` nest more than `limit` deep (as
// too_deep_at counts them), walked without recursion.
bool nests_deeper_than(simdjson::dom::element value, std::size_t limit);

// The editable DOM of `text`; nesting beyond kMaxDocumentDepth is a syntax
// error at the line where it starts.
Result<nlohmann::json> parse_json(std::string_view text);

using FastValue = simdjson::dom::element;

// Spare bytes the fast parser reads past the end of its input.
inline constexpr std::size_t kParsePadding = simdjson::SIMDJSON_PADDING;

// A text for the fast parser, which reads up to kParsePadding bytes past its
// end. Where that many readable bytes follow (of any content: a string's
// spare capacity, or a string of a parsed document) it is read where it
// lies; otherwise it is copied first.
class ParseInput {
 public:
  ParseInput(std::string_view text) : text_(text) {}
  ParseInput(const char* text) : text_(text) {}
  ParseInput(const std::string& text) : text_(text), padded_(text.capacity() - text.size() >= kParsePadding) {}
  // `text` must be followed by kParsePadding readable bytes.
  static ParseInput padded(std::string_view text) {
    ParseInput in(text);
    in.padded_ = true;
    return in;
  }
  std::string_view text() const { return text_; }
  bool is_padded() const { return padded_; }

 private:
  std::string_view text_;
  bool padded_ = false;
};

// Holds a parser and the parsed values, so it is neither copied nor moved;
// a parse replaces the previous document and reuses the parser's buffers.
// Parsers come from a small process-wide pool and go back to it, so a big
// document's buffers (several times its size) are not mapped afresh for
// every call.
class FastJson {
 public:
  FastJson();
  explicit FastJson(ParseInput text) : FastJson() { parse(text); }
  ~FastJson();
  FastJson(const FastJson&) = delete;
  FastJson& operator=(const FastJson&) = delete;

  // False when `text` is not JSON.
  bool parse(ParseInput text);
  // Like parse, failing with the syntax error and its line.
  Status parse_or_error(std::string_view text);
  bool ok() const { return ok_; }
  FastValue root() const { return root_; }
  // `text`, a string of the parsed document, as parser input: read where it
  // lies when the parser's string buffer leaves the padding after it.
  ParseInput input_of(std::string_view text) const;
  // Gives the parser back (to the pool, else freed) with the document: what
  // was read from it must not be used afterwards.
  void release();

 private:
  simdjson::dom::parser& parser();

  std::unique_ptr<simdjson::dom::parser> parser_;
  FastValue root_;
  bool ok_ = false;
};

// The member `key` of an object; nothing for a missing member or a non-object.
std::optional<FastValue> member(FastValue obj, std::string_view key);
// The text of a string value, nothing for other values.
std::optional<std::string_view> text_of(std::optional<FastValue> value);
// The editable copy of a value.
nlohmann::json to_json(FastValue value);

// The compact text the editable DOM writes for the same document, without
// building it: object members in ascending byte order of their names (the
// last of repeated names kept), numbers and escapes exactly as it writes them.
// `expected_size` (the source text's length, say) is reserved up front.
std::string canonical_text(FastValue value, std::size_t expected_size = 0);
// Appends `text` as a JSON string, escaped as the editable DOM escapes (bytes
// that are not UTF-8 become U+FFFD).
void append_json_string(std::string& out, std::string_view text);

}  // namespace tav
