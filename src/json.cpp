#include "json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace tav {

namespace {

// Idle parsers, the last returned on top: calls nest their parsers the same
// way each time (arguments, then the document), so each finds the one that
// already holds buffers of the right size.
class ParserPool {
 public:
  std::unique_ptr<simdjson::dom::parser> take() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return std::make_unique<simdjson::dom::parser>();
    auto parser = std::move(idle_.back());
    idle_.pop_back();
    return parser;
  }
  void give(std::unique_ptr<simdjson::dom::parser> parser) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kKept) idle_.push_back(std::move(parser));
  }

 private:
  static constexpr std::size_t kKept = 2;
  std::mutex mutex_;
  std::vector<std::unique_ptr<simdjson::dom::parser>> idle_;
};

ParserPool& pool() {
  static ParserPool parsers;
  return parsers;
}

// The closing quote of the string whose text starts at `p`, or `end`. A quote
// is escaped when an odd run of backslashes stands before it.
const char* string_end(const char* p, const char* end) {
  for (;;) {
    auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!quote) return end;
    const char* run = quote;
    while (run > p && run[-1] == '\\') --run;
    if ((quote - run) % 2 == 0) return quote;
    p = quote + 1;
  }
}

AppError syntax_error_at(std::string_view text, std::size_t at) {
  auto before = text.substr(0, at);
  return AppError::json_syntax(1.0 + static_cast<double>(std::ranges::count(before, '\n')));
}

}  // namespace

// The fast parser's limit, which counts the document itself as one more level.
static_assert(kMaxDocumentDepth + 1 == simdjson::DEFAULT_MAX_DEPTH);

std::optional<std::size_t> too_deep_at(std::string_view text, std::size_t limit) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::size_t depth = 0;
  for (const char* p = begin; p < end; ++p) {
    switch (*p) {
      case '[':
      case '{':
        if (++depth > limit) return static_cast<std::size_t>(p - begin);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '"':
        p = string_end(p + 1, end);
        if (p == end) return std::nullopt;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

bool nests_deeper_than(simdjson::dom::element value, std::size_t limit) {
  std::vector<std::pair<simdjson::dom::element, std::size_t>> todo{{value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    simdjson::dom::array items;
    simdjson::dom::object fields;
    if (v.get_array().get(items) == simdjson::SUCCESS) {
      if (depth == limit) return true;
      for (simdjson::dom::element item : items) todo.emplace_back(item, depth + 1);
    } else if (v.get_object().get(fields) == simdjson::SUCCESS) {
      if (depth == limit) return true;
      for (auto field : fields) todo.emplace_back(field.value, depth + 1);
    }
  }
  return false;
}

Result<nlohmann::json> parse_json(std::string_view text) {
  // The DOM is built without recursion, but written, copied and compared with it.
  if (auto at = too_deep_at(text, kMaxDocumentDepth)) return fail(syntax_error_at(text, *at));
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is 1-based and points just past the offending character.
    return fail(syntax_error_at(text, e.byte == 0 ? 0 : e.byte - 1));
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond double's range ("1e999"): the message quotes it, which
    // is how its line is found.
    std::string_view what = e.what();
    auto open = what.find('\'');
    auto close = what.rfind('\'');
    std::size_t at = 0;
    if (open != std::string_view::npos && close > open)
      at = std::min(text.find(what.substr(open + 1, close - open - 1)), text.size());
    return fail(syntax_error_at(text, at));
  }
}

FastJson::FastJson() = default;

FastJson::~FastJson() { release(); }

void FastJson::release() {
  if (parser_) pool().give(std::move(parser_));
  root_ = {};
  ok_ = false;
}

simdjson::dom::parser& FastJson::parser() {
  // Taken at the first parse: an instance that never parses holds none.
  if (!parser_) parser_ = pool().take();
  return *parser_;
}

bool FastJson::parse(ParseInput input) {
  std::string_view text = input.text();
  ok_ = parser().parse(text.data(), text.size(), /*realloc_if_needed=*/!input.is_padded()).get(root_) ==
        simdjson::SUCCESS;
  return ok_;
}

ParseInput FastJson::input_of(std::string_view text) const {
  // The string buffer holds at least capacity() + kParsePadding bytes (it is
  // sized for strings taking 5/3 of the input's length): a string ending
  // within its first capacity() bytes has the padding after it.
  if (!ok_) return text;
  const simdjson::dom::document& doc = parser_->doc;
  auto* begin = reinterpret_cast<const char*>(doc.string_buf.get());
  bool inside = begin && text.data() >= begin && text.data() + text.size() <= begin + doc.capacity();
  return inside ? ParseInput::padded(text) : ParseInput(text);
}

Status FastJson::parse_or_error(std::string_view text) {
  if (parse(text)) return {};
  // Only the failure path pays for the slower parser, which knows the line.
  auto slow = parse_json(text);
  if (!slow) return fail(std::move(slow.error()));
  // Valid, but beyond the fast parser's nesting or number range.
  return fail(AppError::json_syntax(1));
}

std::optional<FastValue> member(FastValue obj, std::string_view key) {
  simdjson::dom::object fields;
  if (obj.get_object().get(fields) != simdjson::SUCCESS) return std::nullopt;
  // The last of repeated members wins, as in the editable DOM.
  std::optional<FastValue> found;
  for (auto field : fields)
    if (field.key == key) found = field.value;
  return found;
}

std::optional<std::string_view> text_of(std::optional<FastValue> value) {
  std::string_view text;
  if (!value || value->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
  return text;
}

nlohmann::json to_json(FastValue value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::OBJECT: {
      nlohmann::json out = nlohmann::json::object();
      simdjson::dom::object fields = value.get_object().value_unsafe();
      for (auto field : fields) out[std::string(field.key)] = to_json(field.value);
      return out;
    }
    case element_type::ARRAY: {
      nlohmann::json out = nlohmann::json::array();
      simdjson::dom::array items = value.get_array().value_unsafe();
      for (FastValue item : items) out.push_back(to_json(item));
      return out;
    }
    case element_type::STRING: return std::string(value.get_string().value_unsafe());
    // Non-negative integers are unsigned in the editable DOM.
    case element_type::INT64: {
      std::int64_t v = value.get_int64().value_unsafe();
      return v >= 0 ? nlohmann::json(static_cast<std::uint64_t>(v)) : nlohmann::json(v);
    }
    case element_type::UINT64: return value.get_uint64().value_unsafe();
    case element_type::DOUBLE: return value.get_double().value_unsafe();
    case element_type::BOOL: return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE: return nullptr;
  }
  return nullptr;
}

void append_json_string(std::string& out, std::string_view text) {
  // Text that is not UTF-8 (index rows, say) gets the DOM's replacement characters.
  if (!simdjson::validate_utf8(text.data(), text.size())) {
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  std::size_t plain = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        char code[7];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        out += code;
      }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

namespace {

template <class Number>
void append_integer(std::string& out, Number n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void append_canonical(std::string& out, FastValue value) {
  using simdjson::dom::element_type;
  switch (value.type()) {
    case element_type::OBJECT: {
      simdjson::dom::object object = value.get_object().value_unsafe();
      std::vector<simdjson::dom::key_value_pair> fields(object.begin(), object.end());
      // Stable: of repeated names the last stays last in its run.
      std::ranges::stable_sort(fields, {}, &simdjson::dom::key_value_pair::key);
      out += '{';
      bool first = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i + 1 < fields.size() && fields[i + 1].key == fields[i].key) continue;
        if (!first) out += ',';
        first = false;
        append_json_string(out, fields[i].key);
        out += ':';
        append_canonical(out, fields[i].value);
      }
      out += '}';
      return;
    }
    case element_type::ARRAY: {
      out += '[';
      bool first = true;
      simdjson::dom::array items = value.get_array().value_unsafe();
      for (FastValue item : items) {
        if (!first) out += ',';
        first = false;
        append_canonical(out, item);
      }
      out += ']';
      return;
    }
    case element_type::STRING: return append_json_string(out, value.get_string().value_unsafe());
    case element_type::INT64: return append_integer(out, value.get_int64().value_unsafe());
    case element_type::UINT64: return append_integer(out, value.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
      // The editable DOM's own shortest round-trip form ("1280.0", "1e-07").
      char digits[64];
      out.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits,
                                                    value.get_double().value_unsafe()));
      return;
    }
    case element_type::BOOL: out += value.get_bool().value_unsafe() ? "true" : "false"; return;
    case element_type::NULL_VALUE: out += "null"; return;
  }
}

}  // namespace

std::string canonical_text(FastValue value, std::size_t expected_size) {
  std::string out;
  out.reserve(expected_size);
  append_canonical(out, value);
  return out;
}

}  // namespace tav
