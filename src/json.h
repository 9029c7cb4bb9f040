// JSON decoding with the error model's conversion: a syntax error becomes
// E_CORRUPT "Dữ liệu JSON không hợp lệ" with the 1-based `line` it was found on.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "error.h"

namespace tav {

Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace tav
