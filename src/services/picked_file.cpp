#include "services/picked_file.h"

#include <algorithm>

namespace tav::picked_file {
namespace {

// The file's metadata; `required`: a missing file is the converted ENOENT.
Result<std::optional<platform::FileInfo>> regular_or_absent(const platform::Path& path, bool required) {
  TAV_ASSIGN(auto info, platform::fs().stat(path));
  if (!info) {
    if (required) return fail(AppError::from_errno(ENOENT));
    return info;
  }
  if (!info->is_regular) return fail(not_a_file());
  return info;
}

}  // namespace

AppError not_a_file() { return AppError::make(ErrorCode::E_UNSUPPORTED, "Không mở được tệp đã chọn"); }

Result<PickedFile> for_open(FileTokenRegistry& tokens, const file_kinds::Filter& filter,
                            const platform::Path& path, std::string_view file_name) {
  TAV_ASSIGN(auto info, regular_or_absent(path, true));
  TAV_ASSIGN(std::string ext, file_kinds::checked_extension(filter, file_name));
  TAV_ASSIGN(std::string token, tokens.issue(path, TokenMode::read));
  return PickedFile{token, file_kinds::display_name(file_name), ext, info->size};
}

Result<PickedFile> for_save(FileTokenRegistry& tokens, const file_kinds::Filter& filter,
                            const platform::Path& path, std::string_view file_name) {
  TAV_TRY(regular_or_absent(path, false));
  TAV_ASSIGN(std::string token, tokens.issue(path, TokenMode::write));
  return PickedFile{token, file_kinds::display_name(file_name), std::string(filter.extensions.front()), 0};
}

Result<std::string> read_bounded(const platform::Path& path, std::uint64_t limit,
                                 const AppError& too_large) {
  TAV_ASSIGN(platform::FileHandle file, platform::open_file(path, platform::OpenMode::read));
  std::string out;
  if (auto info = platform::fs().stat(path); info && *info)
    out.reserve(std::min<std::uint64_t>((*info)->size, limit + 1));
  constexpr std::uint64_t kChunk = 1 << 20;
  for (;;) {
    std::uint64_t want = std::min<std::uint64_t>(kChunk, limit + 1 - out.size());
    TAV_ASSIGN(std::string piece, platform::fs().read(file.fd(), want));
    if (piece.empty()) break;
    out += piece;
    if (out.size() > limit) return fail(too_large);
  }
  return out;
}

}  // namespace tav::picked_file
