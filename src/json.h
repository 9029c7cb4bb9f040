// JSON decoding with the error model's conversion: a syntax error becomes
// E_CORRUPT "Dữ liệu JSON không hợp lệ" with the 1-based `line` it was found on.
// FastJson is the read-only view used for passes over big documents: it
// parses an order of magnitude faster than the editable DOM and costs a few
// bytes per value instead of tens.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string_view>

#include "error.h"

namespace tav {

Result<nlohmann::json> parse_json(std::string_view text);

using FastValue = simdjson::dom::element;

// Spare bytes the fast parser reads past the end of its input.
inline constexpr std::size_t kParsePadding = simdjson::SIMDJSON_PADDING;

// Owns its parser and the parsed values, so it is neither copied nor moved;
// a parse replaces the previous document and reuses the parser's buffers.
class FastJson {
 public:
  FastJson() = default;
  explicit FastJson(std::string_view text) { parse(text); }
  FastJson(const FastJson&) = delete;
  FastJson& operator=(const FastJson&) = delete;

  // False when `text` is not JSON.
  bool parse(std::string_view text);
  // Like parse, without copying `text` when its spare capacity holds
  // kParsePadding bytes.
  bool parse_in_place(const std::string& text);
  // Like parse, failing with the syntax error and its line.
  Status parse_or_error(std::string_view text);
  bool ok() const { return ok_; }
  FastValue root() const { return root_; }

 private:
  simdjson::dom::parser parser_;
  FastValue root_;
  bool ok_ = false;
};

// The member `key` of an object; nothing for a missing member or a non-object.
std::optional<FastValue> member(FastValue obj, std::string_view key);
// The text of a string value, nothing for other values.
std::optional<std::string_view> text_of(std::optional<FastValue> value);
// The editable copy of a value.
nlohmann::json to_json(FastValue value);

}  // namespace tav
