// Update commands: the check, the install and opening a release page. The
// feed URL argument is accepted and ignored: only the built-in feed is read.
#include "commands/registry.h"
#include "services/updater.h"

namespace tav::commands {
namespace {

update::Context context(const AppState& state) {
  return update::Context{state.peers.services, state.peers.tls, std::string(kVersion),
                         std::string(build_target().platform_key)};
}

// The network part runs on the blocking pool; the flags are stored here.
Result<Reply> update_check(const Call& call) {
  std::int64_t now = now_ms();
  TAV_ASSIGN(auto result, update::check_update(context(call.state), now));
  if (result.verified) {
    auto db = call.state.db();
    // A failure to store the flags does not fail the check.
    if (db) (void)update::apply_verified_flags(**db, result, now);
  }
  return update::to_json(result);
}

Result<Reply> update_install(const Call& call) {
  TAV_ASSIGN(auto result, update::install_update(call.state.data_dir, context(call.state)));
  return update::to_json(result);
}

Result<Reply> update_open_url(const Call& call) {
  TAV_TRY(update::open_url(call.text("url"), call.state.peers.services));
  return OJson();
}

}  // namespace

void register_update_commands(Registry& registry) {
  const ArgSpec feed{"feedUrl", ArgType::opt_text};
  registry.add({.name = "update_check",
                .args = {feed},
                .handler = update_check,
                .pool = Pool::blocking,
                .interrupted_error =
                    AppError{ErrorCode::E_BUSY, "Tác vụ kiểm tra cập nhật bị gián đoạn", true, {}}});
  registry.add({.name = "update_install",
                .args = {feed},
                .handler = update_install,
                .pool = Pool::blocking,
                .interrupted_error =
                    AppError{ErrorCode::E_BUSY, "Tác vụ cài đặt cập nhật bị gián đoạn", true, {}}});
  registry.add({.name = "update_open_url", .args = {{"url", ArgType::text}}, .handler = update_open_url});
}

}  // namespace tav::commands
