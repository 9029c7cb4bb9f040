// Native file dialogs: one filter (a display name and lower-case
// extensions) per dialog, a suggested name when saving, the caller blocked
// until the user answers. The desktop window installs its own; without a
// window every pick fails at once with E_UNSUPPORTED
// "Hộp chọn tệp chỉ có trong cửa sổ ứng dụng.".
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "platform/fs.h"

namespace tav::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // lower case, without the dot
};

struct DialogChoice {
  enum class Kind { cancelled, path, not_a_path };
  Kind kind = Kind::cancelled;
  Path path;  // for Kind::path
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual Result<DialogChoice> open(const FileFilter& filter) = 0;
  virtual Result<DialogChoice> save(const FileFilter& filter, const std::string& suggested_name) = 0;
};

// The dialogs every pick goes through.
FileDialogs& dialogs();

// Installs `replacement` for the lifetime of the object: the window's
// dialogs in desktop mode, fakes in tests.
class ScopedDialogs {
 public:
  explicit ScopedDialogs(FileDialogs& replacement);
  ~ScopedDialogs();
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

 private:
  FileDialogs* previous_;
};

// A glob matching `ext` in any letter case ("pptx" → "*.[pP][pP][tT][xX]"):
// the toolkit's patterns are case-sensitive.
std::string any_case_glob(std::string_view ext);

// `name` when it ends in one of the extensions (any case), else `name` +
// "." + the first: a typed name without one stays visible to the kind's
// own filter.
std::string with_extension(std::string_view name, const std::vector<std::string>& extensions);

}  // namespace tav::platform
