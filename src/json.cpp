#include "json.h"

#include <algorithm>

namespace tav {

Result<nlohmann::json> parse_json(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte is 1-based and points just past the offending character.
    size_t at = std::min(e.byte == 0 ? 0 : e.byte - 1, text.size());
    double line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
    return fail(AppError::json_syntax(line));
  }
}

bool FastJson::parse(std::string_view text) {
  // The parser reads past the end of its input, so it works on its own padded copy.
  ok_ = parser_.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root_) == simdjson::SUCCESS;
  return ok_;
}

bool FastJson::parse_in_place(const std::string& text) {
  ok_ = parser_.parse(text).get(root_) == simdjson::SUCCESS;
  return ok_;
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

}  // namespace tav
