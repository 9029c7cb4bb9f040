// The one application-state object, created at start-up and shared by
// reference by every command: the data directory, the index database behind
// the database lock, the registries and the command log. Also the small
// data-directory helpers every storage module uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "error.h"
#include "platform/fs.h"
#include "platform/secrets.h"
#include "services/ai_cli.h"
#include "services/ai_quota.h"
#include "services/ai_requests.h"
#include "services/feedback.h"
#include "services/file_tokens.h"
#include "services/index_db.h"
#include "services/logger.h"
#include "services/peers.h"
#include "sync.h"

namespace tav {

using DbGuard = PoisonLock<IndexDb>::Guard;

class AppState {
 public:
  // Creates the data directory, opens the index (setting a damaged one
  // aside), builds the registries and repairs the library from disk.
  // `secrets` is the keychain store the state keeps for its lifetime;
  // `peers` the network peers (the product's own unless a test says).
  static Result<std::unique_ptr<AppState>> open(const platform::Path& data_dir,
                                                std::unique_ptr<platform::SecretStore> secrets,
                                                Peers peers = {});

  // Takes the database lock; a poisoned lock answers E_BUSY.
  Result<DbGuard> db();

  // Runs one command's work and writes its log line: the name, "OK" or the
  // error code, and the elapsed milliseconds. The result is returned as is.
  template <class Work>
  auto run(std::string_view name, Work&& work) -> std::invoke_result_t<Work> {
    auto start = std::chrono::steady_clock::now();
    auto result = std::forward<Work>(work)();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    logger.log(now_ms_(), name, result ? std::string_view("OK") : code_text(result.error().code),
               ms);
    return result;
  }

  const platform::Path data_dir;
  const platform::Path index_path;
  const platform::Path nvidia_cache_dir;
  FileTokenRegistry file_tokens;
  // Shared with AI workers, which may outlive the command that started them.
  const std::shared_ptr<platform::SecretStore> secrets;
  const Peers peers;
  CancelRegistry cancels;
  AiRateLimiter ai_limiter;
  const std::shared_ptr<ai_cli::CliTools> cli_tools;
  Logger logger;
  feedback::Queue feedback_queue;
  // Destroying it stops the workers: every live AI request ends, and every
  // tool one started.
  AiWorkers ai_workers;

  // Ends live AI requests and status probes, waiting up to `limit` for them.
  void stop_ai(std::chrono::milliseconds limit);

 private:
  AppState(platform::Path data_dir, IndexDb db, std::unique_ptr<platform::SecretStore> secrets,
           Peers peers);
  static std::int64_t now_ms_();

  PoisonLock<IndexDb> db_;
};

// Milliseconds since the Unix epoch; a clock before 1970 gives 0.
std::int64_t now_ms();

// Record ids are 1–128 bytes of ASCII letters, digits, '-' and '_'.
Status validate_id(std::string_view id);
// data_dir/lessons/<id>; creates nothing.
Result<platform::Path> lesson_dir(const platform::Path& data_dir, std::string_view id);

// $XDG_DATA_HOME/app.tavella.Tavella, or ~/.local/share/… when unset.
Result<platform::Path> default_data_dir();

inline constexpr std::string_view kVersion = "2.0.0-beta.2";

}  // namespace tav
