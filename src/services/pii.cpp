/*
 * Masks personal data with three passes run in a fixed order: home-folder user names, then words
 * split at white space (e-mail addresses, the word after "Bearer", credential prefixes, JWT-shaped
 * runs), then Vietnamese telephone numbers. scrub_pii repeats that chain until a round changes
 * nothing, for at most eight rounds. Name masking works on a folded view: fold_positions turns
 * each code point into its lower-case base letter and keeps the byte span it came from, with
 * trailing combining marks merged into it. This lets NameMask match folded words but cut the
 * original bytes. scrub_with_names runs NameMask before the three passes.
 */
#include "services/pii.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "services/text.h"

namespace tav {
namespace {

bool ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// --- Pass 1: home folders ---

bool unix_name_end(char c) {
  // A Unix user name also stops at a space, a quote or a bracket, so "/home/ann bob" becomes
  // "/home/[user] bob".
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == ')' ||
         c == '/' || c == '\\' || c == ']';
}
// A drive-form name stops only at slashes, quotes and line ends, so a space stays inside it:
// "C:\Users\Ann Lee\x" becomes "C:\Users\[user]\x".
bool drive_name_end(char c) {
  return c == '\\' || c == '/' || c == '"' || c == '\'' || c == '\n' || c == '\r';
}

// Length of the home-folder prefix starting at `pos` (0 when none), and
// whether its user name ends as a Unix one does.
std::size_t home_prefix(std::string_view s, std::size_t pos, bool& unix_form) {
  std::string_view rest = s.substr(pos);
  for (std::string_view p : {std::string_view("/Users/"), std::string_view("/home/")})
    if (rest.starts_with(p)) {
      unix_form = true;
      return p.size();
    }
  if (rest.size() >= 9 && ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\' &&
      (rest.substr(3, 5) == "Users" || rest.substr(3, 5) == "users") && rest[8] == '\\') {
    unix_form = false;
    return 9;
  }
  return 0;
}

// Copies one byte at a time. At each home-folder prefix it copies the prefix, writes "[user]" and
// skips the name bytes; the byte that ended the name is copied by the next iteration.
std::string mask_home_folders(std::string_view s) {
  constexpr std::string_view kUser = "[user]";
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    bool unix_form = false;
    std::size_t n = home_prefix(s, pos, unix_form);
    if (n == 0) {
      out += s[pos++];
      continue;
    }
    out += s.substr(pos, n);
    out += kUser;
    pos += n;
    // A name masked before stays masked as it is.
    if (s.substr(pos).starts_with(kUser)) pos += kUser.size();
    while (pos < s.size() && !(unix_form ? unix_name_end(s[pos]) : drive_name_end(s[pos]))) ++pos;
  }
  return out;
}

// --- Pass 2: words ---

constexpr std::string_view kLeading = "\"'(<[{";
constexpr std::string_view kTrailing = "!\"'),.:;>?]}";

bool is_email(std::string_view core) {
  auto at = core.find('@');
  if (at == std::string_view::npos || at == 0 || core.find('@', at + 1) != std::string_view::npos)
    return false;
  std::string_view domain = core.substr(at + 1);
  if (domain.size() < 3) return false;
  auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || domain.size() - dot - 1 < 2) return false;
  return std::all_of(domain.begin() + dot + 1, domain.end(), ascii_letter);
}

// Prefixes the issuers publish: OpenAI secret keys, Google API keys, GitHub
// classic and OAuth tokens, GitHub fine-grained tokens, Slack bot and user
// tokens, AWS access key ids.
constexpr std::array<std::string_view, 8> kSecretPrefixes = {
    "sk-", "AIza", "ghp_", "gho_", "github_pat_", "xoxb-", "xoxp-", "AKIA"};

// The word needs at least 12 bytes. A prefix anywhere counts when at least 12 bytes run from it to
// the end: "key=sk-abcdefghij" is 17 bytes, "sk-" sits at 4, and 13 bytes remain.
bool is_secret(std::string_view core) {
  if (core.size() < 12) return false;
  for (std::string_view p : kSecretPrefixes) {
    if (core.starts_with(p)) return true;
    for (auto at = core.find(p); at != std::string_view::npos; at = core.find(p, at + 1))
      if (core.size() - at >= 12) return true;
  }
  return false;
}

// "eyJ" is what base64url makes of '{"'.
bool is_jwt(std::string_view core) {
  // Dots are counted only from the "eyJ" onward, so dots before it do not count toward the two
  // required.
  for (auto at = core.find("eyJ"); at != std::string_view::npos; at = core.find("eyJ", at + 1)) {
    std::string_view rest = core.substr(at);
    if (rest.size() >= 24 && std::count(rest.begin(), rest.end(), '.') == 2) return true;
  }
  return false;
}

// Matches the whole trimmed word "bearer" in any ASCII letter case.
bool is_bearer(std::string_view core) {
  if (core.size() != 6) return false;
  std::string lower(core);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower == "bearer";
}

// The order of checks decides the marker. A word of 8 or more bytes right after "Bearer" is
// "[token]" whatever its shape; otherwise an e-mail wins over a secret. An empty view means the
// word is kept.
std::string_view replacement(std::string_view core, bool after_bearer) {
  if (after_bearer && core.size() >= 8) return "[token]";
  if (is_email(core)) return "[email]";
  if (is_secret(core) || is_jwt(core)) return "[secret]";
  return {};
}

// Splits the text into alternating runs of white-space and other code points, using
// text::is_space. White-space runs are copied as they are; each other run is trimmed of
// punctuation and its core may be replaced. "Authorization: Bearer abcdefgh12" becomes
// "Authorization: Bearer [token]".
std::string mask_words(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool after_bearer = false;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos, next = pos;
    // The run's first code point decides its kind; next_code_point advances `next` past it.
    bool space = text::is_space(text::next_code_point(s, next));
    // The run of code points of the same kind.
    pos = next;
    while (pos < s.size()) {
      std::size_t after = pos;
      if (text::is_space(text::next_code_point(s, after)) != space) break;
      pos = after;
    }
    std::string_view run = s.substr(start, pos - start);
    if (space) {
      out += run;
      continue;
    }
    std::size_t lead = 0;
    while (lead < run.size() && kLeading.find(run[lead]) != std::string_view::npos) ++lead;
    std::size_t end = run.size();
    while (end > lead && kTrailing.find(run[end - 1]) != std::string_view::npos) --end;
    std::string_view core = run.substr(lead, end - lead);
    std::string_view masked = replacement(core, after_bearer);
    out += run.substr(0, lead);
    out += masked.empty() ? core : masked;
    out += run.substr(end);
    // White-space runs `continue` before this line, so the flag survives spaces and applies to
    // exactly one following word.
    after_bearer = is_bearer(core);
  }
  return out;
}

// --- Pass 3: telephone numbers ---

bool mobile_or_area_digit(char c) {
  return c == '2' || c == '3' || c == '5' || c == '7' || c == '8' || c == '9';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the number starting at `pos` (one past its last digit), or none.
std::optional<std::size_t> phone_at(std::string_view s, std::size_t pos) {
  if (pos > 0 && ascii_alnum(s[pos - 1])) return std::nullopt;
  std::string_view rest = s.substr(pos);
  std::size_t want, i;
  std::string digits;
  if (rest.size() >= 2 && rest[0] == '0' && mobile_or_area_digit(rest[1])) {
    want = 10, i = 0;
  } else if (rest.size() >= 3 && rest.starts_with("84") && mobile_or_area_digit(rest[2])) {
    want = 11, i = 0;
  } else if (rest.starts_with("+84")) {
    want = 11, i = 1;
  } else if (rest.starts_with("(+84)")) {
    want = 11, i = 5, digits = "84";
  } else {
    return std::nullopt;
  }
  std::size_t last = 0;  // one past the last digit taken
  while (i < rest.size() && digits.size() < want) {
    char c = rest[i];
    if (is_digit(c)) {
      digits += c;
      last = ++i;
    } else if (!digits.empty() && (c == ' ' || c == '.' || c == '-')) {
      ++i;
    } else {
      break;
    }
  }
  if (digits.size() != want) return std::nullopt;
  // A longer digit run is not masked in part: after ten digits of "09123456789" the next byte is
  // '9', so nothing matches there.
  if (last < rest.size() && ascii_alnum(rest[last])) return std::nullopt;
  // For the "+84" and "(+84)" forms, digits[2] is the first digit after the country code, which
  // the other two forms checked up front.
  if (want == 11 && !mobile_or_area_digit(digits[2])) return std::nullopt;
  return pos + last;
}

// Tries a match at every byte. After a match, "[phone]" is written and the scan resumes after the
// number's last digit; otherwise one byte is copied.
std::string mask_phones(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    if (auto end = phone_at(s, pos)) {
      out += "[phone]";
      pos = *end;
    } else {
      out += s[pos++];
    }
  }
  return out;
}

std::string scrub_once(std::string_view s) { return mask_phones(mask_words(mask_home_folders(s))); }

// --- Name folding ---

const std::unordered_map<char32_t, char32_t>& fold_table() {
  // Built once as a function-local static. Each listed upper- or lower-case accented letter,
  // decoded code point by code point, maps to its plain lower-case base.
  static const auto table = [] {
    std::unordered_map<char32_t, char32_t> t;
    const std::pair<char32_t, const char*> groups[] = {
        {U'a', "àáạảãâầấậẩẫăằắặẳẵäåÀÁẠẢÃÂẦẤẬẨẪĂẰẮẶẲẴÄÅ"},
        {U'e', "èéẹẻẽêềếệểễëÈÉẸẺẼÊỀẾỆỂỄË"},
        {U'i', "ìíịỉĩïîÌÍỊỈĨÏÎ"},
        {U'o', "òóọỏõôồốộổỗơờớợởỡöÒÓỌỎÕÔỒỐỘỔỖƠỜỚỢỞỠÖ"},
        {U'u', "ùúụủũưừứựửữüûÙÚỤỦŨƯỪỨỰỬỮÜÛ"},
        {U'y', "ỳýỵỷỹÿỲÝỴỶỸ"},
        {U'd', "đĐ"},
        {U'c', "çÇ"},
        {U'n', "ñÑ"},
    };
    for (const auto& [base, variants] : groups) {
      std::string_view v = variants;
      for (std::size_t pos = 0; pos < v.size();) t[text::next_code_point(v, pos)] = base;
    }
    return t;
  }();
  return table;
}

// ASCII capitals are lowered; any other code point not in the table, such as a Greek capital, is
// kept unchanged.
char32_t fold_char(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c < 0x80) return c;
  auto it = fold_table().find(c);
  return it == fold_table().end() ? c : it->second;
}

// One folded code point of a text and the bytes it came from (with the
// combining marks after it).
struct Folded {
  char32_t c;
  // `end` is widened by fold_positions over following combining marks, so cutting at [begin, end)
  // never parts a letter from its marks.
  std::size_t begin, end;
};

// "e" followed by U+0301 gives one entry 'e' that spans 3 bytes. A combining mark at the very
// start has no letter to join, so it is dropped and its bytes belong to no entry.
std::vector<Folded> fold_positions(std::string_view s) {
  std::vector<Folded> out;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t begin = pos;
    char32_t c = text::next_code_point(s, pos);
    if (text::is_combining_mark(c) && !out.empty()) {
      out.back().end = pos;
      continue;
    }
    if (text::is_combining_mark(c)) continue;
    out.push_back({fold_char(c), begin, pos});
  }
  return out;
}

// Encodes in 1 to 4 bytes chosen by range; U+0111 gives 0xC4 0x91.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Word boundaries for names use text::is_alnum on folded code points.
bool word_char(char32_t c) { return text::is_alnum(c); }

// The index one past the name's last character when `name` matches at `at`.
std::optional<std::size_t> name_at(const std::vector<Folded>& t, std::size_t at,
                                   const std::vector<std::u32string>& name) {
  std::size_t i = at;
  for (std::size_t w = 0; w < name.size(); ++w) {
    if (w > 0) {
      std::size_t spaces = i;
      while (i < t.size() && text::is_space(t[i].c)) ++i;
      if (i == spaces) return std::nullopt;
    }
    for (char32_t c : name[w]) {
      if (i >= t.size() || t[i].c != c) return std::nullopt;
      ++i;
    }
  }
  if (i < t.size() && word_char(t[i].c)) return std::nullopt;
  return i;
}

}  // namespace

std::string scrub_pii(std::string_view text) {
  std::string current = text::valid_utf8(text);
  // Each run only ever replaces text by markers that no run changes; a few
  // rounds reach the text a further run leaves alone.
  for (int round = 0; round < 8; ++round) {
    // The loop stops at the first round that changes nothing; after eight rounds the last result
    // is returned as it stands.
    std::string next = scrub_once(current);
    if (next == current) break;
    current = std::move(next);
  }
  return current;
}

// Leading combining marks vanish, since fold_positions keeps no entry for them.
std::string fold_for_match(std::string_view text) {
  std::string out;
  for (const Folded& f : fold_positions(text)) append_utf8(out, f.c);
  return out;
}

// Each folded name is split at white space into words, and runs of spaces add no empty words.
// Names of fewer than two words are dropped, and so are duplicates after folding, so "Hà An" and
// "ha an" are kept once.
NameMask::NameMask(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::vector<std::u32string> words(1);
    for (const Folded& f : fold_positions(text::valid_utf8(name))) {
      if (text::is_space(f.c)) {
        if (!words.back().empty()) words.emplace_back();
      } else {
        words.back() += f.c;
      }
    }
    if (words.back().empty()) words.pop_back();
    if (words.size() >= 2 && std::find(names_.begin(), names_.end(), words) == names_.end())
      names_.push_back(std::move(words));
  }
  // Longer names first, so "Nguyễn Văn An Bình" is not cut at "Nguyễn Văn An".
  auto length = [](const std::vector<std::u32string>& n) {
    // The length is code points plus one per word: {"nguyen","van","an"} gives 6+3+2+3 = 14.
    std::size_t total = 0;
    for (const auto& w : n) total += w.size();
    return total + n.size();
  };
  // The sort is stable, so names of equal length keep the order in which they were given, and the
  // earlier one wins a tie.
  std::stable_sort(names_.begin(), names_.end(),
                   [&](const auto& a, const auto& b) { return length(a) > length(b); });
}

// At each folded position that starts a word, the names are tried longest first and the first
// match wins. Original bytes up to the match are copied, "[name]" is written, and copying resumes
// after the last matched entry, including its combining marks. The text left after the last match
// is appended at the end.
std::string NameMask::apply(std::string_view input) const {
  std::string s = text::valid_utf8(input);
  if (names_.empty()) return s;
  std::vector<Folded> t = fold_positions(s);
  std::string out;
  out.reserve(s.size());
  std::size_t copied = 0;  // bytes of `s` already written
  for (std::size_t i = 0; i < t.size();) {
    // A match may begin only where the previous folded code point is not alphanumeric, so "XLê Văn
    // An" is left alone.
    bool starts_word = i == 0 || !word_char(t[i - 1].c);
    std::optional<std::size_t> end;
    if (starts_word)
      for (const auto& name : names_)
        if ((end = name_at(t, i, name))) break;
    if (!end) {
      ++i;
      continue;
    }
    out.append(s, copied, t[i].begin - copied);
    out += "[name]";
    copied = t[*end - 1].end;
    i = *end;
  }
  out.append(s, copied);
  return out;
}

// The name pass sees the text before the other markers are inserted.
std::string scrub_with_names(std::string_view text, const NameMask& names) {
  return scrub_pii(names.apply(text));
}

}  // namespace tav
