// The one place a chosen file becomes a PickedFile, whichever way it was
// chosen: a desktop dialog's path or a browser upload kept in the transfer
// folder. Also the bounded read of a picked file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/fs.h"
#include "services/file_kinds.h"
#include "services/file_tokens.h"

namespace tav::picked_file {

struct PickedFile {
  std::string token;  // 48 hex digits
  std::string name;   // the chosen file's name, or "tệp"
  std::string ext;
  std::uint64_t size = 0;

  // {token, name, ext, size} in this order.
  template <class J>
  J to_json() const {
    J j = J::object();
    j["token"] = token;
    j["name"] = name;
    j["ext"] = ext;
    j["size"] = size;
    return j;
  }
};

// E_UNSUPPORTED "Không mở được tệp đã chọn": the choice is no regular local
// file (not a file URI, a folder, a FIFO, a device).
AppError not_a_file();

// An opened file: `path` must be a regular file; `file_name` (as the user
// saw it) gives the name and, checked against the kind, the extension.
// Issues a read token.
Result<PickedFile> for_open(FileTokenRegistry& tokens, const file_kinds::Filter& filter,
                            const platform::Path& path, std::string_view file_name);

// A save location: `path` may not exist yet, but when it does it must be a
// regular file. The extension is the kind's first. Issues a write token.
Result<PickedFile> for_save(FileTokenRegistry& tokens, const file_kinds::Filter& filter,
                            const platform::Path& path, std::string_view file_name);

// At most `limit` bytes of the file; reading stops one byte past it, which
// fails with `too_large`, so a file that grew after a size check is never
// read whole.
Result<std::string> read_bounded(const platform::Path& path, std::uint64_t limit,
                                 const AppError& too_large);

}  // namespace tav::picked_file
