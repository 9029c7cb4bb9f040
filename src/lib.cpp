// Start-up: AppState::open, the composition root of the core.
#include <string>

#include "services/library.h"
#include "services/state.h"

namespace tav {
namespace {

// Opens the index; a damaged file is moved to index.corrupt-<ms>.sqlite
// (companion -wal/-shm files stay) and a new index is built in its place.
Result<IndexDb> open_index(const platform::Path& data_dir, const platform::Path& index_path) {
  auto db = IndexDb::open(index_path);
  if (db || db.error().code != ErrorCode::E_CORRUPT) return db;
  platform::Path aside = data_dir / ("index.corrupt-" + std::to_string(now_ms()) + ".sqlite");
  TAV_TRY(platform::fs().rename(index_path, aside));
  return IndexDb::open(index_path);
}

}  // namespace

Result<std::unique_ptr<AppState>> AppState::open(const platform::Path& data_dir,
                                                  std::unique_ptr<platform::SecretStore> secrets,
                                                  Peers peers) {
  TAV_TRY(platform::fs().create_dirs(data_dir));
  TAV_ASSIGN(IndexDb index, open_index(data_dir, data_dir / "index.sqlite"));
  std::unique_ptr<AppState> state(new AppState(data_dir, std::move(index), std::move(secrets), std::move(peers)));
  {
    TAV_ASSIGN(DbGuard db, state->db());
    std::int64_t now = now_ms();
    // Outcomes ignored: a lesson that cannot be re-indexed or purged now is
    // tried again at the next start and never stops the application.
    (void)library::reindex(*db, state->data_dir, now);
    (void)library::purge_expired(*db, state->data_dir, now);
  }
  return state;
}

}  // namespace tav
