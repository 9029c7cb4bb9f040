// The command log: one compact JSON line per command call in logs/app.log
// (time, command, outcome code, duration), rotated at 1 MiB into
// app.1.log … app.5.log. It never fails its caller; every file-system failure
// is swallowed. Thread-safe: one lock serialises lines and rotations, and a
// poisoned lock silences the logger for the rest of the process.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fs.h"
#include "sync.h"

namespace tav {

class Logger {
 public:
  static constexpr std::uint64_t kRotateBytes = 1'048'576;
  static constexpr int kKeptFiles = 5;

  explicit Logger(platform::Path dir) : dir_(std::move(dir)) {}

  void log(std::int64_t ts, std::string_view cmd, std::string_view code, std::int64_t ms);

  const platform::Path& dir() const { return dir_; }
  // For tests: poisons the lock as a holder ending abnormally would.
  void poison_for_testing();

 private:
  struct Unit {};
  void rotate(const platform::Path& current);

  platform::Path dir_;
  PoisonLock<Unit> lock_;
};

// Keeps ASCII letters, digits, '-' and '_', at most 48 of them.
std::string reduce_log_field(std::string_view text);

}  // namespace tav
