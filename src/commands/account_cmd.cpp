// Backup, restore and data-erase commands. Each holds the database lock for
// its whole run, so no other library command interleaves with it.
#include "commands/registry.h"
#include "services/backup.h"
#include "services/erase.h"

namespace tav::commands {
namespace {

// Resolves the picked file's token, then runs `op` on the locked index.
template <class Op>
Result<Reply> with_picked(const Call& call, TokenMode mode, Op op) {
  TAV_ASSIGN(platform::Path path, call.state.file_tokens.resolve(call.text("token"), mode));
  std::int64_t now = now_ms();
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(auto summary, op(*db, call.state.data_dir, path, now));
  return backup::to_json(summary);
}

Result<Reply> backup_export(const Call& call) {
  return with_picked(call, TokenMode::write, backup::export_library);
}

Result<Reply> backup_restore(const Call& call) {
  return with_picked(call, TokenMode::read, backup::restore);
}

Result<Reply> erase_preview(const Call& call) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(auto preview, erase::preview(*db, *call.state.secrets));
  return erase::to_json(preview);
}

Result<Reply> erase_level1(const Call& call) {
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(auto report, erase::erase_level1(*db, call.state.data_dir));
  return erase::to_json(report);
}

Result<Reply> erase_level2(const Call& call) {
  const AppState& s = call.state;
  erase::ErasePaths paths{s.data_dir, s.index_path, s.nvidia_cache_dir, s.data_dir / "logs"};
  TAV_ASSIGN(DbGuard db, call.state.db());
  TAV_ASSIGN(auto report, erase::erase_level2(*db, *s.secrets, paths, call.text("confirm")));
  return erase::to_json(report);
}

}  // namespace

void register_account_commands(Registry& registry) {
  registry.add({.name = "backup_export", .args = {{"token", ArgType::text}}, .handler = backup_export});
  registry.add({.name = "backup_restore", .args = {{"token", ArgType::text}}, .handler = backup_restore});
  registry.add({.name = "erase_preview", .args = {}, .handler = erase_preview});
  registry.add({.name = "erase_level1", .args = {}, .handler = erase_level1});
  // Not logged: the log folder is among what it removes.
  registry.add({.name = "erase_level2",
                .args = {{"confirm", ArgType::text}},
                .handler = erase_level2,
                .logged = false});
}

}  // namespace tav::commands
