/*
 * Keeps a process-wide atomic pointer to the active FileDialogs. By default it points at NoWindow,
 * which fails every request with E_UNSUPPORTED; a ScopedDialogs swaps in another implementation
 * and puts the previous one back when it is destroyed, so nested scopes unwind in reverse order.
 * The file also provides ASCII-only helpers for case-insensitive extension globs and for appending
 * a default extension.
 */
#include "platform/dialogs.h"

#include <atomic>

namespace tav::platform {
namespace {

class NoWindow : public FileDialogs {
 public:
  Result<DialogChoice> open(const FileFilter&) override { return fail(no_window()); }
  Result<DialogChoice> save(const FileFilter&, const std::string&) override { return fail(no_window()); }

 private:
  static AppError no_window() {
    return AppError::make(ErrorCode::E_UNSUPPORTED, "Hộp chọn tệp chỉ có trong cửa sổ ứng dụng.");
  }
};

NoWindow g_no_window;
std::atomic<FileDialogs*> g_dialogs{&g_no_window};

// These only map ASCII letters and ignore the locale; every other byte passes through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

FileDialogs& dialogs() { return *g_dialogs.load(std::memory_order_acquire); }

ScopedDialogs::ScopedDialogs(FileDialogs& replacement) : previous_(g_dialogs.exchange(&replacement)) {}
ScopedDialogs::~ScopedDialogs() { g_dialogs.store(previous_); }

// Example: "pdf" becomes "*.[pP][dD][fF]", and "mp3" becomes "*.[mM][pP]3".
std::string any_case_glob(std::string_view ext) {
  std::string glob = "*.";
  for (char c : ext) {
    if (lower(c) != upper(c)) {
      glob += '[';
      glob += lower(c);
      glob += upper(c);
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

// Only the text after the last dot is lower-cased and compared with the entries as they are given,
// so only lower-case entries can match. For example, with {"txt"}, "Notes.TXT" is kept, "notes"
// becomes "notes.txt" and "a.tar.gz" becomes "a.tar.gz.txt".
std::string with_extension(std::string_view name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return std::string(name);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext;
    for (char c : name.substr(dot + 1)) ext += lower(c);
    for (const std::string& allowed : extensions)
      if (ext == allowed) return std::string(name);
  }
  return std::string(name) + "." + extensions.front();
}

}  // namespace tav::platform
