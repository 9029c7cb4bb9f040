/*
 * Builds the application state with its paths under the data directory, and provides helpers for
 * the clock, record ids and the data directory location.
 */
#include "services/state.h"

#include <cstdlib>

#include "platform/app_id.h"

namespace tav {

// The secret store passed in as unique ownership becomes shared, so AI workers can keep it.
AppState::AppState(platform::Path dir, IndexDb db, std::unique_ptr<platform::SecretStore> secrets,
                   Peers peers)
    : data_dir(dir),
      index_path(dir / "index.sqlite"),
      nvidia_cache_dir(dir / "nvidia-3d-cache"),
      secrets(std::move(secrets)),
      peers(std::move(peers)),
      cli_tools(std::make_shared<ai_cli::CliTools>(ai_cli::CliEnv::from_process())),
      logger(dir / "logs"),
      feedback_queue(dir),
      db_(std::move(db)) {}

void AppState::stop_ai(std::chrono::milliseconds limit) {
  // The CLI tools are stopped before waiting on the workers.
  cli_tools->stop();
  ai_workers.stop_all(limit);
}

Result<DbGuard> AppState::db() {
  // The busy error is marked retryable.
  return db_.lock(AppError{ErrorCode::E_BUSY, "Thư viện đang bận, hãy thử lại", true, {}});
}

std::int64_t AppState::now_ms_() { return now_ms(); }

std::int64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ms < 0 ? 0 : ms;
}

Status validate_id(std::string_view id) {
  // Over-long or empty ids fail even when every character is allowed.
  bool ok = !id.empty() && id.size() <= 128;
  for (char c : id)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_');
  if (!ok) return fail(AppError{ErrorCode::E_ID, "Mã không hợp lệ", false, {}});
  return {};
}

Result<platform::Path> lesson_dir(const platform::Path& data_dir, std::string_view id) {
  TAV_TRY(validate_id(id));
  return data_dir / "lessons" / std::string(id);
}

Result<platform::Path> default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and the HOME fallback is used.
  if (xdg && *xdg == '/') return platform::Path(xdg) / platform::kAppId;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/')
    return fail(AppError::make(ErrorCode::E_IO, "Không xác định được thư mục dữ liệu"));
  return platform::Path(home) / ".local" / "share" / platform::kAppId;
}

}  // namespace tav
