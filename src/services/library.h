// The library service keeps the lesson files and the index database in step:
// saving or opening a lesson writes the file and refreshes its index row and
// search text; deleting and purging remove both; the start-up re-index gives
// lessons found only on disk their rows back. Holds no state; every call runs
// with the database lock held by the caller (the locked IndexDb is passed in)
// for its whole database and file work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "services/index_db.h"
#include "services/storage.h"

namespace tav::library {

struct SaveReceipt {
  std::string checksum_sha256;
  std::int64_t saved_at_ms = 0;
  std::int64_t stroke_count = 0;
};

// Refused for a lesson in the trash; otherwise the lesson store's save, then
// the index row. When only the index update fails the file keeps the new
// content and the error is returned.
Result<SaveReceipt> save(IndexDb& db, const platform::Path& data_dir, std::string_view id, ParseInput json,
                         const std::optional<std::string>& folder_id, std::int64_t now);

// Loads the lesson; a converted version-1 document has its student names put
// into the roster and is saved back; a converted lesson or one missing from
// the index is (re-)indexed. An ordinary open leaves the index alone.
Result<storage::LoadedLesson> open(IndexDb& db, const platform::Path& data_dir, std::string_view id,
                                   std::int64_t now);

// The lesson store's restore, then the lesson is re-indexed from the restored text.
Result<std::string> restore_prev(IndexDb& db, const platform::Path& data_dir, std::string_view id,
                                 std::int64_t now);

// Only for a lesson in the trash: its files, then its row.
Status delete_forever(IndexDb& db, const platform::Path& data_dir, std::string_view id);

// Deletes every trashed lesson whose purge time has come; the first failure
// ends the purge (lessons handled before it stay purged). Returns their ids.
Result<std::vector<std::string>> purge_expired(IndexDb& db, const platform::Path& data_dir,
                                               std::int64_t now);

// Opens (and so indexes) every lesson directory without an index row; a
// lesson that fails to open is skipped. Returns how many were indexed.
Result<std::uint64_t> reindex(IndexDb& db, const platform::Path& data_dir, std::int64_t now);

// The index row derived from a document.
LessonMeta meta_from_doc(FastValue doc, std::string_view id,
                         const std::optional<std::string>& folder_id, std::string checksum,
                         std::uint64_t asset_bytes, const std::optional<LessonMeta>& existing,
                         std::int64_t now);

// The searchable text of a document: board names, texts, recognised texts and
// slide titles, joined by blanks.
std::string text_preview(FastValue doc);

// The roster id of a name imported from a version-1 document: "r" and the
// first 16 hex digits of its SHA-256, so that a repeated import finds it.
std::string imported_roster_id(std::string_view name);

}  // namespace tav::library
