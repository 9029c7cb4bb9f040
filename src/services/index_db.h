// The library's index: one SQLite connection to index.sqlite holding lesson
// records, folders, the search index, the roster, asset references, settings
// and the telemetry queue. Not thread-safe: the application keeps it behind
// its database lock and uses it from one thread at a time.
//
// Failures are SQLite results converted to AppError (a constraint violation is
// E_INPUT "Dữ liệu vi phạm ràng buộc thư viện") unless an operation names its
// own error. Operations that take a record id check it with validate_id first
// (E_ID) and then change nothing.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/fs.h"

namespace tav {

// One row of lessons_index as the front end sees it.
struct LessonMeta {
  std::string id;
  std::optional<std::string> folder_id;
  std::string title;
  std::string board_mode;  // "paged" or "infinite"
  std::string paper_preset;
  std::int64_t page_count = 1;
  std::int64_t stroke_count = 0;
  std::int64_t asset_bytes = 0;
  std::string checksum_sha256;
  bool is_pinned = false;
  bool is_trashed = false;
  std::optional<std::int64_t> trashed_at_ms;
  std::optional<std::int64_t> purge_after_ms;
  std::int64_t created_at_ms = 0;
  std::int64_t updated_at_ms = 0;
};

struct Folder {
  std::string id;
  std::optional<std::string> parent_id;
  std::string name;
  std::int64_t depth = 1;
  std::optional<std::string> color_token;
  std::int64_t sort_order = 0;
  std::int64_t updated_at_ms = 0;
};

struct RosterEntry {
  std::string id;
  std::string class_label;
  std::string display_name;
  std::int64_t pick_count = 0;
  std::optional<std::int64_t> last_picked_ms;
};

// JSON forms with the members in their fixed order (lower camel case).
void to_json(nlohmann::ordered_json& out, const LessonMeta& m);
void to_json(nlohmann::ordered_json& out, const Folder& f);
void to_json(nlohmann::ordered_json& out, const RosterEntry& r);
// The compact JSON text of a lesson list, the same text the DOM form dumps to, written directly:
// a list of every lesson is megabytes, and its DOM form costs several times the text.
std::string lessons_json(const std::vector<LessonMeta>& lessons);
// Appends one lesson's compact JSON text.
void append_lesson_json(std::string& out, const LessonMeta& m);

// Lesson list filter: no value lists every lesson; a value lists the lessons
// whose folder is exactly that one (an inner nullopt: the top level).
using FolderFilter = std::optional<std::optional<std::string>>;

// Time from trashing to purging: 30 days.
inline constexpr std::int64_t kTrashKeepMs = 2'592'000'000;
inline constexpr std::int64_t kMaxFolderDepth = 4;
inline constexpr int kMaxQueryTokens = 8;

// The MATCH expression for a typed query: "đ"/"Đ" folded to d/D, the first
// eight runs of letters and digits, each a quoted prefix term, joined by AND.
// No user text can add operators or columns. nullopt when there is no token.
std::optional<std::string> build_fts_query(std::string_view query);

class IndexDb {
 public:
  // Creates the parent directory and the file when missing, applies the
  // connection settings and the schema. A file that is not a database or
  // is damaged fails with E_CORRUPT.
  static Result<IndexDb> open(const platform::Path& path);
  // The same on a private in-memory database.
  static Result<IndexDb> open_in_memory();

  IndexDb(IndexDb&& o) noexcept;
  IndexDb& operator=(IndexDb&& o) noexcept;
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;
  ~IndexDb();

  // Runs one or more statements without results.
  Status exec(const char* sql);
  sqlite3* handle() const { return db_; }

  // --- Lessons ---
  Result<std::optional<LessonMeta>> get_lesson(std::string_view id);
  // Lessons not in the trash, pinned first, then most recently updated.
  Result<std::vector<LessonMeta>> list_lessons(const FolderFilter& filter);
  // The same list as its JSON text (`lessons_json`), for the library listing.
  Result<std::string> list_lessons_json(const FolderFilter& filter);
  // Trashed lessons, most recently trashed first.
  Result<std::vector<LessonMeta>> list_trash();
  // Lessons outside the trash whose title or preview holds every query token
  // as a word prefix (case and diacritics ignored), best match first. A
  // query without tokens gives an empty list without touching the database.
  Result<std::vector<LessonMeta>> search(std::string_view query, int limit);
  // Writes the lesson row and its search row in one transaction. A folder id
  // naming no folder files the lesson at the top level; an existing row keeps
  // its creation time and trash state. The preview is cut to 4,000 characters.
  Status upsert_lesson(const LessonMeta& meta, std::string_view preview);
  // E_NOT_FOUND "Không tìm thấy sổ để chuyển vào Thùng rác" for an unknown or
  // already trashed lesson.
  Status trash_lesson(std::string_view id, std::int64_t now);
  // E_NOT_FOUND "Sổ không nằm trong Thùng rác" unless the lesson is trashed.
  Status restore_lesson(std::string_view id);
  // Trashed lessons whose purge time is at or before `now`, oldest first.
  Result<std::vector<std::string>> expired_trash_ids(std::int64_t now);
  // Deletes the search row, then the lesson row (its asset references and AI
  // cards go with it); not one transaction, a later upsert restores a lost
  // search row.
  Status remove_lesson_row(std::string_view id);
  // An unknown lesson is no error; an unknown folder is a constraint error.
  Status set_lesson_folder(std::string_view id, const std::optional<std::string>& folder_id,
                           std::int64_t now);
  // Leaves updated_at_ms alone; an unknown lesson is no error.
  Status pin_lesson(std::string_view id, bool pinned);
  Result<std::int64_t> count_active_lessons();

  // --- Folders ---
  // Ordered by depth, sort order, name.
  Result<std::vector<Folder>> list_folders();
  // E_INPUT for a name outside 1–120 characters once trimmed, E_NOT_FOUND for
  // a missing parent, E_INPUT with detail maxDepth below a depth-4 parent.
  Result<Folder> create_folder(std::string_view id, const std::optional<std::string>& parent_id,
                               std::string_view name, std::int64_t now);
  Status rename_folder(std::string_view id, std::string_view name, std::int64_t now);
  // Deletes the folder and its whole subtree; their lessons move to the top
  // level. An unknown id is no error.
  Status delete_folder(std::string_view id);

  // --- Roster ---
  Result<std::vector<RosterEntry>> list_roster(std::string_view class_label);
  // Trimmed name of 1–60 characters; a blank class is "Mac dinh"; at most
  // 100 names per class; an existing id is a constraint error.
  Status add_roster_name(std::string_view id, std::string_view class_label,
                         std::string_view name, std::int64_t now);
  Status delete_roster_name(std::string_view id);
  // Every roster name of every class.
  Result<std::vector<std::string>> roster_names();
  Status mark_picked(std::string_view id, std::int64_t now);

  // --- Other tables ---
  // Records that a lesson uses a stored asset; a repeat is ignored. The kind
  // follows from the MIME type.
  Status record_asset(std::string_view lesson_id, std::string_view asset_hash,
                      std::string_view ext, std::string_view mime, std::int64_t size_bytes,
                      std::int64_t now);
  Result<std::optional<std::string>> kv_get(std::string_view key);
  Status kv_set(std::string_view key, std::string_view value, std::int64_t now);
  // Writes every row in one transaction: all of them or none.
  Status kv_set_all(std::initializer_list<std::pair<std::string_view, std::string_view>> rows,
                    std::int64_t now);
  // A missing row is no error.
  Status kv_remove(std::string_view key);
  Status telemetry_insert(std::string_view event_id, std::string_view event_name,
                          std::string_view anon_install_id, std::string_view platform,
                          std::string_view app_version, std::string_view payload_json,
                          std::int64_t occurred_at_ms);
  Result<bool> telemetry_has_event(std::string_view event_name);
  // (unsent, sent)
  Result<std::pair<std::int64_t, std::int64_t>> telemetry_counts();
  // Rows of one user table; any name outside the fixed list is E_INPUT
  // "Bảng không hợp lệ".
  Result<std::int64_t> table_count(std::string_view table);
  Result<std::vector<std::pair<std::string, std::int64_t>>> user_row_counts();
  // Empties every user table (app_kv too unless keep_settings), then
  // checkpoints and vacuums so that the deleted content leaves the file.
  Status wipe_user_data(bool keep_settings);

  // Defined in index_db.cpp: the idle prepared statements, kept by SQL text,
  // and one statement borrowed from them for a single use.
  struct StmtCache;
  class Stmt;

 private:
  explicit IndexDb(sqlite3* db);
  static Result<IndexDb> open_uri(const std::string& uri);
  Status init();
  void close();

  Result<Stmt> prepare(const char* sql);
  // Prepares `sql` with the arguments bound to ?1, ?2, …
  template <class... Args>
  Result<Stmt> query(const char* sql, const Args&... args);
  // The same, stepped to its end.
  template <class... Args>
  Status run(const char* sql, const Args&... args);
  // Runs `work` inside BEGIN IMMEDIATE … COMMIT; rolls back when it fails.
  template <class Work>
  Status in_transaction(Work&& work);
  Result<std::vector<LessonMeta>> lessons(Result<Stmt> stmt);
  // The rows' JSON text, written row by row without holding the list, with room
  // reserved for `expected_rows`.
  Result<std::string> lessons_text(Result<Stmt> stmt, std::size_t expected_rows);
  Result<Stmt> list_lessons_query(const FolderFilter& filter);

  sqlite3* db_;
  std::unique_ptr<StmtCache> cache_;
};

}  // namespace tav
