// Short-lived tokens standing for files the user picked, so that the front
// end never sees or sends a file-system path. A token is 48 hex digits, lives
// 600 seconds on a monotonic clock and is issued either for reading (usable
// any number of times) or for writing (consumed by its first use).
// Thread-safe: one lock guards the map, held only for map operations.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/fs.h"
#include "sync.h"

namespace tav {

enum class TokenMode { read, write };

class FileTokenRegistry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kLifetime{600};

  // `clock` is the monotonic time source (tests pass their own).
  explicit FileTokenRegistry(Clock clock = &std::chrono::steady_clock::now);

  // A new token for `path`; expired entries are dropped on the way.
  Result<std::string> issue(platform::Path path, TokenMode mode);
  // The path behind `token` if it is well formed, known, alive and of `mode`
  // (E_TOKEN otherwise); a write token is removed by its first resolution.
  Result<platform::Path> resolve(std::string_view token, TokenMode mode);

 private:
  struct Entry {
    platform::Path path;
    TokenMode mode;
    std::chrono::steady_clock::time_point issued;
  };
  using Map = std::map<std::string, Entry, std::less<>>;

  bool expired(const Entry& entry) const;

  Clock clock_;
  PoisonLock<Map> entries_;
};

}  // namespace tav
