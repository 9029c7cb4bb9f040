/*
 * Looks a picker kind up in a fixed table of filters, strips characters that file names may not
 * hold from a suggested name, checks a picked file's extension against a filter, and falls back to
 * "tệp" as a display name for empty or non-UTF-8 names.
 */
#include "services/file_kinds.h"

#include "services/text.h"

namespace tav::file_kinds {

Result<Filter> filter_for(std::string_view kind) {
  static const std::pair<std::string_view, Filter> kKinds[] = {
      {"pdf", {"PDF", {"pdf"}}},
      {"png", {"Ảnh PNG", {"png"}}},
      {"image", {"Ảnh", {"png", "jpg", "jpeg", "gif", "webp"}}},
      {"video", {"Video", {"mp4", "webm"}}},
      {"backup", {"Sao lưu Tavella", {"tavellabackup"}}},
      {"model3d", {"Mô hình 3D", {"glb", "gltf", "obj", "usd", "usdz", "usdc", "usda"}}},
      {"presentation", {"Trình chiếu", {"pptx", "key"}}},
  };
  // A linear scan of the table; a kind not in it, including the empty string, gets E_INPUT.
  for (const auto& [name, filter] : kKinds)
    if (name == kind) return filter;
  return fail(AppError::input("Loại tệp không được hỗ trợ"));
}

std::string suggested_name(std::string_view name) {
  std::string kept;
  for (char c : name)
    if (std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos) kept += c;
  return std::string(text::cut_chars(kept, 120));
}

Result<std::string> checked_extension(const Filter& filter, std::string_view file_name) {
  // The last '.' decides, so "a.tar.GZ" gives "gz". Without a dot, or with a trailing dot, ext
  // stays empty and no filter matches.
  auto dot = file_name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos)
    for (char c : file_name.substr(dot + 1))
      ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (std::string_view allowed : filter.extensions)
    if (!ext.empty() && ext == allowed) return ext;
  return fail(AppError::input("Đuôi tệp không khớp loại đã chọn"));
}

std::string display_name(std::string_view file_name) {
  bool valid = !file_name.empty();
  // The scan stops at the first bad sequence; only the final valid flag matters.
  for (std::size_t pos = 0; valid && pos < file_name.size();) {
    std::size_t start = pos;
    char32_t c = text::next_code_point(file_name, pos);
    // A replacement character that was not written as one marks bad UTF-8.
    if (c == 0xFFFD && file_name.substr(start, pos - start) != "\xEF\xBF\xBD") valid = false;
  }
  return valid ? std::string(file_name) : std::string("tệp");
}

}  // namespace tav::file_kinds
