// Removing personal data on request. Level 1 removes the class rosters
// wherever they are kept (the roster table, the database's free pages and
// write-ahead log, student lists inside lesson files, set-aside damaged
// indexes); level 2 removes everything the application stores for the user
// and leaves it running on a new, empty index. Both check afterwards what is
// still there. Callers hold the database lock for the whole operation.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "platform/secrets.h"
#include "services/index_db.h"

namespace tav::erase {

using OJson = nlohmann::ordered_json;

struct Preview {
  std::int64_t lessons = 0;
  std::int64_t trashed = 0;
  std::int64_t roster_names = 0;
  std::int64_t ai_cards = 0;
  std::int64_t byok_keys = 0;
};

struct EraseReport {
  int level = 1;
  std::int64_t removed_roster_names = 0;
  std::int64_t removed_lessons = 0;
  std::int64_t secrets_cleared = 0;
  bool verified_clean = true;
  std::vector<std::string> leftovers;
};

OJson to_json(const Preview& p);
OJson to_json(const EraseReport& r);

// Where level 2 removes files.
struct ErasePaths {
  platform::Path data_dir;
  platform::Path db_path;
  platform::Path cache_dir;  // 3D models
  platform::Path log_dir;
};

// "XOÁ" or "XÓA", precomposed or with a combining acute accent, once every
// white-space character is removed.
bool confirm_ok(std::string_view text);

// Deletes a file or a whole folder; one that does not exist counts as removed.
Status remove_path(const platform::Path& path);

Result<Preview> preview(IndexDb& db, platform::SecretStore& secrets);

Result<EraseReport> erase_level1(IndexDb& db, const platform::Path& data_dir);

// Checks the word, removes the provider keys, empties the index, swaps in an
// in-memory index while the files go, then installs a new empty index at
// db_path (also after a failed removal, whose error is then returned).
Result<EraseReport> erase_level2(IndexDb& db, platform::SecretStore& secrets,
                                 const ErasePaths& paths, std::string_view confirm);

// What a level-2 erase should have removed and is still there.
Result<std::vector<std::string>> verify_clean(IndexDb& db, platform::SecretStore& secrets,
                                              const ErasePaths& paths);

}  // namespace tav::erase
