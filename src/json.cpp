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

}  // namespace tav
