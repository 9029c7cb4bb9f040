/*
 * Appends one JSON line per command to app.log under the logger's lock, after rotating the file
 * once it reaches kRotateBytes. Each text field is reduced to a few safe ASCII characters, so the
 * line needs no escaping.
 */
#include "services/logger.h"

#include <cctype>
#include <stdexcept>
#include <string>

namespace tav {

// Stops after 48 kept characters and drops every other byte. For example, "open lesson!" becomes
// "openlesson".
std::string reduce_log_field(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 48) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') out += c;
  }
  return out;
}

void Logger::log(std::int64_t ts, std::string_view cmd, std::string_view code, std::int64_t ms) {
  // A lock that cannot be taken, poisoned included, drops the line silently.
  auto guard = lock_.lock(AppError::make(ErrorCode::E_BUSY, ""));
  if (!guard) return;
  auto& f = platform::fs();
  if (!f.create_dirs(dir_)) return;
  platform::Path current = dir_ / "app.log";
  // The size is checked before the write, so a line that crosses the limit stays in the old file.
  if (auto info = f.stat(current); info && *info && (*info)->size >= kRotateBytes)
    rotate(current);
  auto file = platform::open_file(current, platform::OpenMode::append);
  if (!file) return;
  std::string line = "{\"ts\":" + std::to_string(ts) + ",\"cmd\":\"" + reduce_log_field(cmd) +
                     "\",\"code\":\"" + reduce_log_field(code) + "\",\"ms\":" +
                     std::to_string(ms) + "}\n";
  (void)f.write(file->fd(), line);
}

void Logger::rotate(const platform::Path& current) {
  auto& f = platform::fs();
  auto numbered = [&](int i) { return dir_ / ("app." + std::to_string(i) + ".log"); };
  // Shifts from the highest number down, so app.4 moves to app.5 before app.3 moves to app.4, and
  // no file is overwritten before it has moved.
  for (int i = kKeptFiles - 1; i >= 1; --i)
    if (platform::exists(numbered(i))) (void)f.rename(numbered(i), numbered(i + 1));
  (void)f.rename(current, numbered(1));
}

void Logger::poison_for_testing() {
  try {
    // The exception is thrown while the guard is held, which poisons the lock; the catch only
    // keeps it from leaving the test.
    auto guard = lock_.lock(AppError::make(ErrorCode::E_BUSY, ""));
    throw std::runtime_error("poison");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace tav
