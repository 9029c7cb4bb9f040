// The kinds of file the user can pick (one filter each: a display name and
// the allowed lower-case extensions) and the clean-up of a suggested name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace tav::file_kinds {

struct Filter {
  std::string_view name;
  std::vector<std::string_view> extensions;  // the first is the kind's own
};

// E_INPUT "Loại tệp không được hỗ trợ" for an unknown kind.
Result<Filter> filter_for(std::string_view kind);

// `name` without any of / \ : * ? " < > |, cut to 120 characters.
std::string suggested_name(std::string_view name);

// The extension after the last '.' of a file name, ASCII lower-cased; it
// must be one of the filter's, else E_INPUT "Đuôi tệp không khớp loại đã chọn".
Result<std::string> checked_extension(const Filter& filter, std::string_view file_name);

// The display name of a picked file: "tệp" when it has none or it is not UTF-8.
std::string display_name(std::string_view file_name);

}  // namespace tav::file_kinds
