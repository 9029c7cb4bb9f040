/*
 * Keeps the lesson library's index in one SQLite connection: every open runs the idempotent
 * schema, then widens an older telemetry table once. IndexDb lends out prepared statements from a
 * cache keyed by SQL text address; query binds arguments to ?1..?n, run steps a statement to its
 * end, and collect and single_int turn rows into values, with in_transaction wrapping a unit of
 * work in BEGIN IMMEDIATE and COMMIT or ROLLBACK. Lessons, folders, roster names, asset
 * references, settings and telemetry events are each validated and then written or read through
 * those helpers. Search goes through an FTS5 table whose rows share the lesson rows' rowids, and
 * lessons reach JSON either as a DOM or as text written straight into a string.
 */
#include "services/index_db.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "json.h"
#include "services/state.h"
#include "services/text.h"

namespace tav {
namespace {

// Idempotent: runs unchanged at every open.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;

CREATE TABLE IF NOT EXISTS schema_migrations (
  version INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  applied_at_ms INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY,
  parent_id TEXT NULL REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL CHECK (length(trim(name)) BETWEEN 1 AND 120),
  depth INTEGER NOT NULL CHECK (depth BETWEEN 1 AND 4),
  color_token TEXT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at_ms INTEGER NOT NULL,
  updated_at_ms INTEGER NOT NULL,
  deleted_at_ms INTEGER NULL,
  sync_version INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_folders_parent_active
  ON folders(parent_id, sort_order) WHERE deleted_at_ms IS NULL;

CREATE TABLE IF NOT EXISTS lessons_index (
  id TEXT PRIMARY KEY CHECK (length(id) BETWEEN 1 AND 128),
  folder_id TEXT NULL REFERENCES folders(id) ON DELETE SET NULL,
  title TEXT NOT NULL CHECK (length(trim(title)) BETWEEN 1 AND 200),
  board_mode TEXT NOT NULL CHECK (board_mode IN ('paged', 'infinite')),
  paper_preset TEXT NOT NULL DEFAULT 'white',
  schema_version INTEGER NOT NULL DEFAULT 2 CHECK (schema_version >= 1),
  page_count INTEGER NOT NULL DEFAULT 1 CHECK (page_count >= 1),
  stroke_count INTEGER NOT NULL DEFAULT 0 CHECK (stroke_count >= 0),
  asset_bytes INTEGER NOT NULL DEFAULT 0 CHECK (asset_bytes >= 0),
  checksum_sha256 TEXT NOT NULL,
  is_pinned INTEGER NOT NULL DEFAULT 0 CHECK (is_pinned IN (0, 1)),
  is_trashed INTEGER NOT NULL DEFAULT 0 CHECK (is_trashed IN (0, 1)),
  trashed_at_ms INTEGER NULL,
  purge_after_ms INTEGER NULL,
  created_at_ms INTEGER NOT NULL,
  updated_at_ms INTEGER NOT NULL,
  sync_version INTEGER NOT NULL DEFAULT 0,
  CHECK ((is_trashed = 0 AND trashed_at_ms IS NULL AND purge_after_ms IS NULL) OR
         (is_trashed = 1 AND trashed_at_ms IS NOT NULL AND purge_after_ms IS NOT NULL))
);
CREATE INDEX IF NOT EXISTS idx_lessons_active_updated
  ON lessons_index(is_trashed, folder_id, is_pinned DESC, updated_at_ms DESC);
-- The whole library in listing order, read without sorting every row first.
CREATE INDEX IF NOT EXISTS idx_lessons_active_order
  ON lessons_index(is_trashed, is_pinned DESC, updated_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_lessons_trash_purge
  ON lessons_index(purge_after_ms) WHERE is_trashed = 1;

CREATE VIRTUAL TABLE IF NOT EXISTS lessons_fts USING fts5(
  lesson_id UNINDEXED,
  title,
  text_preview,
  tokenize = 'unicode61 remove_diacritics 2'
);

CREATE TABLE IF NOT EXISTS asset_refs (
  lesson_id TEXT NOT NULL REFERENCES lessons_index(id) ON DELETE CASCADE,
  asset_hash TEXT NOT NULL CHECK (length(asset_hash) = 64),
  ext TEXT NOT NULL CHECK (length(ext) BETWEEN 1 AND 16),
  kind TEXT NOT NULL CHECK (kind IN ('pdf', 'image', 'model3d', 'video', 'slide')),
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL CHECK (size_bytes >= 0),
  created_at_ms INTEGER NOT NULL,
  PRIMARY KEY (lesson_id, asset_hash)
);
CREATE INDEX IF NOT EXISTS idx_asset_refs_hash ON asset_refs(asset_hash);

CREATE TABLE IF NOT EXISTS ai_analyses (
  id TEXT PRIMARY KEY,
  lesson_id TEXT NOT NULL REFERENCES lessons_index(id) ON DELETE CASCADE,
  page_id TEXT NOT NULL,
  anchor_x REAL NOT NULL DEFAULT 0,
  anchor_y REAL NOT NULL DEFAULT 0,
  action_kind TEXT NOT NULL CHECK (action_kind IN
    ('explain', 'solve_steps', 'check_error', 'summarize', 'quiz', 'ocr_formula')),
  input_hash TEXT NOT NULL CHECK (length(input_hash) = 64),
  provider TEXT NOT NULL CHECK (provider IN
    ('apple_vision', 'winrt_ocr', 'gemini_byok', 'openai_byok')),
  model_name TEXT NOT NULL,
  prompt_summary TEXT NOT NULL DEFAULT '',
  response_md TEXT NOT NULL,
  response_latex TEXT NULL,
  is_pinned_card INTEGER NOT NULL DEFAULT 1 CHECK (is_pinned_card IN (0, 1)),
  created_at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_ai_analyses_lesson_page
  ON ai_analyses(lesson_id, page_id, created_at_ms DESC);
CREATE INDEX IF NOT EXISTS idx_ai_analyses_cache
  ON ai_analyses(lesson_id, input_hash, action_kind);

CREATE TABLE IF NOT EXISTS classroom_rosters (
  id TEXT PRIMARY KEY,
  class_label TEXT NOT NULL DEFAULT 'Mac dinh' CHECK (length(trim(class_label)) BETWEEN 1 AND 80),
  display_name TEXT NOT NULL CHECK (length(trim(display_name)) BETWEEN 1 AND 60),
  pick_count INTEGER NOT NULL DEFAULT 0 CHECK (pick_count >= 0),
  last_picked_ms INTEGER NULL,
  sync_eligible INTEGER NOT NULL DEFAULT 0 CHECK (sync_eligible = 0),
  created_at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_roster_class ON classroom_rosters(class_label, created_at_ms);

CREATE TABLE IF NOT EXISTS telemetry_queue (
  event_id TEXT PRIMARY KEY,
  event_name TEXT NOT NULL CHECK (event_name IN
    ('app_install', 'onboarding_complete', 'first_stroke_aha', 'pdf_export_done')),
  anon_install_id TEXT NOT NULL CHECK (length(anon_install_id) BETWEEN 16 AND 64),
  platform TEXT NOT NULL CHECK (platform IN ('ipados', 'ios', 'linux', 'macos', 'windows')),
  app_version TEXT NOT NULL,
  payload_json TEXT NOT NULL DEFAULT '{}',
  occurred_at_ms INTEGER NOT NULL,
  sent_at_ms INTEGER NULL
);
CREATE INDEX IF NOT EXISTS idx_telemetry_unsent ON telemetry_queue(sent_at_ms, occurred_at_ms);

CREATE TABLE IF NOT EXISTS app_kv (
  k TEXT PRIMARY KEY,
  v TEXT NOT NULL,
  updated_at_ms INTEGER NOT NULL
);

INSERT OR IGNORE INTO schema_migrations(version, name, applied_at_ms)
  VALUES (1, '0001_init_tavella_v2', CAST(strftime('%s', 'now') AS INTEGER) * 1000);
)sql";

// Indexes made before Linux builds existed refuse 'linux' as an event's
// platform: the table is rebuilt with the wider check, rows kept.
constexpr const char* kTelemetryLinux = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE telemetry_queue_new (
  event_id TEXT PRIMARY KEY,
  event_name TEXT NOT NULL CHECK (event_name IN
    ('app_install', 'onboarding_complete', 'first_stroke_aha', 'pdf_export_done')),
  anon_install_id TEXT NOT NULL CHECK (length(anon_install_id) BETWEEN 16 AND 64),
  platform TEXT NOT NULL CHECK (platform IN ('ipados', 'ios', 'linux', 'macos', 'windows')),
  app_version TEXT NOT NULL,
  payload_json TEXT NOT NULL DEFAULT '{}',
  occurred_at_ms INTEGER NOT NULL,
  sent_at_ms INTEGER NULL
);
INSERT INTO telemetry_queue_new SELECT * FROM telemetry_queue;
DROP TABLE telemetry_queue;
ALTER TABLE telemetry_queue_new RENAME TO telemetry_queue;
CREATE INDEX IF NOT EXISTS idx_telemetry_unsent ON telemetry_queue(sent_at_ms, occurred_at_ms);
INSERT OR IGNORE INTO schema_migrations(version, name, applied_at_ms)
  VALUES (2, '0002_telemetry_linux', CAST(strftime('%s', 'now') AS INTEGER) * 1000);
COMMIT;
)sql";


// Previews are cut to this many characters by upsert_lesson before they are folded and stored in
// the search table.
constexpr std::size_t kPreviewChars = 4000;
// Matches the folders.name CHECK of 1 to 120 characters, so a name that passes here is not refused
// by the table.
constexpr std::size_t kFolderNameChars = 120;
// Matches the classroom_rosters.display_name CHECK of 1 to 60 characters.
constexpr std::size_t kRosterNameChars = 60;
// Checked by add_roster_name with a COUNT before each insert; the table itself sets no limit.
constexpr std::int64_t kRosterPerClass = 100;
// Used when a class label trims to nothing; the same text is the class_label column default in
// kSchema.
constexpr std::string_view kDefaultClass = "Mac dinh";

// The tables a caller may count or erase, in erase-report order.
constexpr const char* kUserTables[] = {
    "folders",           "lessons_index",   "lessons_fts", "asset_refs", "ai_analyses",
    "classroom_rosters", "telemetry_queue", "app_kv",
};

// Pastes the prefix `p` before each column by string literal concatenation:
// TAV_LESSON_COLUMNS("l.") gives "l.id, l.folder_id, ...". read_lesson reads these columns by
// position 0 to 14, so any change to their order or count must be made there too.
#define TAV_LESSON_COLUMNS(p)                                                           \
  p "id, " p "folder_id, " p "title, " p "board_mode, " p "paper_preset, " p            \
    "page_count, " p "stroke_count, " p "asset_bytes, " p "checksum_sha256, " p         \
    "is_pinned, " p "is_trashed, " p "trashed_at_ms, " p "purge_after_ms, " p           \
    "created_at_ms, " p "updated_at_ms"

// The name without surrounding white space when it then has 1 to
// `max_chars` characters.
std::optional<std::string_view> trimmed_name(std::string_view name, std::size_t max_chars) {
  // The result views the caller's `name`, so it is valid only as long as that text lives. Length
  // is counted by text::char_count rather than in bytes; a name of only white space trims to
  // nothing and is refused.
  std::string_view trimmed = text::trim(name);
  std::size_t chars = text::char_count(trimmed);
  if (chars < 1 || chars > max_chars) return std::nullopt;
  return trimmed;
}

// Shared by create_folder and rename_folder so both refuse a bad name with the same message.
AppError folder_name_error() { return AppError::input("Tên thư mục phải từ 1 đến 120 ký tự"); }

// The asset kind a MIME type stands for.
std::string_view asset_kind(std::string_view mime) {
  // Tested in this order; any other MIME type, including an empty one, becomes "slide". Every
  // result is one of the values the asset_refs.kind CHECK allows.
  if (mime.starts_with("image/")) return "image";
  if (mime == "application/pdf") return "pdf";
  if (mime.starts_with("model/")) return "model3d";
  if (mime.starts_with("video/")) return "video";
  return "slide";
}

}  // namespace

// ---------------------------------------------------------------------------
// Prepared statements

struct IndexDb::StmtCache {
  // Statements not lent out right now, keyed by the address of their SQL text, not its content, so
  // the same text at two addresses gets two entries. At most one idle statement is kept per key.
  std::unordered_map<const char*, sqlite3_stmt*> idle;
  StmtCache() = default;
  StmtCache(const StmtCache&) = delete;
  StmtCache& operator=(const StmtCache&) = delete;
  // Only idle statements are finalized here; one still held by a Stmt is not in the map.
  ~StmtCache() {
    for (auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
  }
};

// A move-only handle on a statement lent from the cache. Bind failures are remembered and reported
// by the next step, so callers can bind without checking each result.
class IndexDb::Stmt {
 public:
  Stmt(StmtCache& cache, const char* sql, sqlite3_stmt* stmt)
      : cache_(&cache), sql_(sql), stmt_(stmt) {}
  // The moved-from handle keeps a null statement, so its destructor gives nothing back.
  Stmt(Stmt&& o) noexcept
      : cache_(o.cache_), sql_(o.sql_), stmt_(std::exchange(o.stmt_, nullptr)),
        bind_rc_(o.bind_rc_) {}
  Stmt& operator=(Stmt&&) = delete;
  // Gives the statement back to the cache, reset; a second copy in use at the
  // same time is finalized instead.
  ~Stmt() {
    // Reset and cleared before going back, so the next borrower gets no rows or values left over
    // from this use.
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    // try_emplace fails when another handle with the same SQL has already returned its statement;
    // this one is then finalized so the map keeps one per key.
    if (!cache_->idle.try_emplace(sql_, stmt_).second) sqlite3_finalize(stmt_);
  }

  void bind(int i, std::string_view v) {
    // A default string_view has a null data(); "" stands in so SQLite binds empty text rather than
    // NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after the
    // call.
    note(sqlite3_bind_text64(stmt_, i, v.data() ? v.data() : "", v.size(), SQLITE_TRANSIENT,
                             SQLITE_UTF8));
  }
  void bind(int i, const std::string& v) { bind(i, std::string_view(v)); }
  // Without this overload a const char* argument would choose bind(bool), since pointer-to-bool is
  // a standard conversion and beats the user-defined conversion to string_view.
  void bind(int i, const char* v) { bind(i, std::string_view(v)); }
  void bind(int i, std::int64_t v) { note(sqlite3_bind_int64(stmt_, i, v)); }
  // An int would otherwise be ambiguous between the int64_t and bool overloads, both being
  // conversions of the same rank.
  void bind(int i, int v) { note(sqlite3_bind_int64(stmt_, i, v)); }
  void bind(int i, bool v) { note(sqlite3_bind_int64(stmt_, i, v ? 1 : 0)); }
  void bind(int i, std::nullptr_t) { note(sqlite3_bind_null(stmt_, i)); }
  template <class T>
  void bind(int i, const std::optional<T>& v) {
    // An empty optional binds SQL NULL, as SQL columns such as folder_id and parent_id expect.
    if (v) bind(i, *v);
    else bind(i, nullptr);
  }

  // True when a row is ready, false at the end.
  Result<bool> step() {
    // The first failed bind surfaces before the statement runs, so it is never executed with a
    // parameter missing.
    if (bind_rc_ != SQLITE_OK) return fail(AppError::from_sqlite(bind_rc_));
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(AppError::from_sqlite(rc));
  }

  // A NULL column reads as 0, so callers use opt_i64 where NULL means something.
  std::int64_t i64(int col) const { return sqlite3_column_int64(stmt_, col); }
  bool is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // Valid until the next step.
  std::string_view view(int col) const {
    // sqlite3_column_text is called before sqlite3_column_bytes so the length is that of the text
    // form; a NULL column gives an empty view. The bytes last until the next step or until the
    // handle resets on destruction.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string_view(p, sqlite3_column_bytes(stmt_, col)) : std::string_view();
  }
  std::string text(int col) const { return std::string(view(col)); }
  std::optional<std::string> opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
  }
  std::optional<std::int64_t> opt_i64(int col) const {
    if (is_null(col)) return std::nullopt;
    return i64(col);
  }

 private:
  // Only the first failing code is kept, so later binds cannot hide it.
  void note(int rc) {
    if (bind_rc_ == SQLITE_OK) bind_rc_ = rc;
  }

  StmtCache* cache_;
  const char* sql_;
  sqlite3_stmt* stmt_;
  int bind_rc_ = SQLITE_OK;
};

// An idle statement for this SQL is taken out of the map, so two live handles never share one;
// otherwise a new one is prepared with the persistent hint. On failure the statement, possibly
// null, is finalized before the error is returned.
Result<IndexDb::Stmt> IndexDb::prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (auto it = cache_->idle.find(sql); it != cache_->idle.end()) {
    stmt = it->second;
    cache_->idle.erase(it);
  } else {
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return fail(AppError::from_sqlite(rc));
    }
  }
  return Stmt(*cache_, sql, stmt);
}

// Binds each argument to the next parameter, so the first argument fills ?1, the second ?2. An
// argument beyond the statement's highest parameter makes its bind fail, which step then reports.
template <class... Args>
Result<IndexDb::Stmt> IndexDb::query(const char* sql, const Args&... args) {
  TAV_ASSIGN(Stmt stmt, prepare(sql));
  int i = 0;
  (stmt.bind(++i, args), ...);
  return stmt;
}

// Steps until SQLITE_DONE and discards any rows, for statements run only for their effect.
template <class... Args>
Status IndexDb::run(const char* sql, const Args&... args) {
  TAV_ASSIGN(Stmt stmt, query(sql, args...));
  for (;;) {
    TAV_ASSIGN(bool row, stmt.step());
    if (!row) return {};
  }
}

// BEGIN IMMEDIATE takes the write lock at the start, waiting up to the busy timeout, so the work
// does not fail halfway when another writer holds it. A failure of `work` or of COMMIT rolls back.
// Work must not begin its own transaction, since BEGIN fails inside an open one.
template <class Work>
Status IndexDb::in_transaction(Work&& work) {
  TAV_TRY(exec("BEGIN IMMEDIATE"));
  Status done = work();
  if (done) done = exec("COMMIT");
  // A failed COMMIT leaves the transaction open as well.
  if (!done) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return done;
}

namespace {

// Reads the row of a lesson query (the columns of TAV_LESSON_COLUMNS).
// Reads a row into `m`, reusing the capacity of its texts.
void read_lesson(const IndexDb::Stmt& s, LessonMeta& m) {
  // Reads columns by position in TAV_LESSON_COLUMNS order. assign and emplace reuse the existing
  // string buffers, which lessons_text relies on by reading every row into the same LessonMeta.
  m.id.assign(s.view(0));
  if (s.is_null(1)) m.folder_id.reset();
  else if (m.folder_id) m.folder_id->assign(s.view(1));
  else m.folder_id.emplace(s.view(1));
  m.title.assign(s.view(2));
  m.board_mode.assign(s.view(3));
  m.paper_preset.assign(s.view(4));
  m.page_count = s.i64(5);
  m.stroke_count = s.i64(6);
  m.asset_bytes = s.i64(7);
  m.checksum_sha256.assign(s.view(8));
  // The table's CHECK holds these columns to 0 or 1, so equality with 1 is the stored flag.
  m.is_pinned = s.i64(9) == 1;
  m.is_trashed = s.i64(10) == 1;
  m.trashed_at_ms = s.opt_i64(11);
  m.purge_after_ms = s.opt_i64(12);
  m.created_at_ms = s.i64(13);
  m.updated_at_ms = s.i64(14);
}

// Fresh-object form of read_lesson, for collect, which needs a value per row.
LessonMeta row_to_lesson(const IndexDb::Stmt& s) {
  LessonMeta m;
  read_lesson(s, m);
  return m;
}

// Every row of a query, read by `read`.
template <class Read>
auto collect(Result<IndexDb::Stmt> stmt, Read read)
    -> Result<std::vector<decltype(read(*stmt))>> {
  // A failed prepare passes straight through. Rows are read in step order, and the element type is
  // whatever `read` returns; a step error partway discards the rows read so far.
  if (!stmt) return fail(std::move(stmt.error()));
  std::vector<decltype(read(*stmt))> out;
  for (;;) {
    TAV_ASSIGN(bool row, stmt->step());
    if (!row) return out;
    out.push_back(read(*stmt));
  }
}

// The single value of a one-row query.
Result<std::int64_t> single_int(Result<IndexDb::Stmt> stmt) {
  // Reads only the first row. A query with no row is an error, while COUNT and EXISTS queries
  // always yield exactly one row.
  if (!stmt) return fail(std::move(stmt.error()));
  TAV_ASSIGN(bool row, stmt->step());
  if (!row) return fail(AppError::sqlite_no_row());
  return stmt->i64(0);
}

}  // namespace

// Every lesson row of the statement, in the statement's own order.
Result<std::vector<LessonMeta>> IndexDb::lessons(Result<Stmt> stmt) {
  return collect(std::move(stmt), row_to_lesson);
}

// Writes the JSON array text directly, with no vector of lessons or JSON DOM in between.
// `expected_rows` only sizes the reservation: 1000 rows reserve 2 + 448000 bytes, and a wrong
// count changes only how often the string grows.
Result<std::string> IndexDb::lessons_text(Result<Stmt> stmt, std::size_t expected_rows) {
  if (!stmt) return fail(std::move(stmt.error()));
  // Reserved up front: a list of thousands of lessons is megabytes, and growing it by
  // doubling copies it several times into freshly faulted memory.
  constexpr std::size_t kRowBytes = 448;  // a lesson with a title of about 60 characters
  std::string out;
  out.reserve(2 + expected_rows * kRowBytes);
  out += '[';
  LessonMeta m;
  for (;;) {
    TAV_ASSIGN(bool row, stmt->step());
    if (!row) break;
    read_lesson(*stmt, m);
    // Anything past the opening '[' means a lesson has been written, so each one after the first
    // is preceded by a comma.
    if (out.size() > 1) out += ',';
    append_lesson_json(out, m);
  }
  out += ']';
  return out;
}

// ---------------------------------------------------------------------------
// Opening

IndexDb::IndexDb(sqlite3* db) : db_(db), cache_(std::make_unique<StmtCache>()) {}

// The moved-from object ends with no handle and no cache, so its close() has nothing to do.
IndexDb::IndexDb(IndexDb&& o) noexcept
    : db_(std::exchange(o.db_, nullptr)), cache_(std::move(o.cache_)) {}

// The connection already held is closed before the other one is taken, and self-assignment leaves
// the object as it is.
IndexDb& IndexDb::operator=(IndexDb&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
    cache_ = std::move(o.cache_);
  }
  return *this;
}

IndexDb::~IndexDb() { close(); }

// Idle statements are finalized before the connection closes; sqlite3_close_v2 defers the close
// while any statement on it is still unfinalized.
void IndexDb::close() {
  cache_.reset();  // finalizes the idle statements first
  if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

// Creates the parent directory, then builds a file: URI. Each '%', '?' and '#' becomes %XX:
// "/a/b%c?.db" becomes "file:/a/b%25c%3F.db", so SQLite reads no query string or fragment from the
// path.
Result<IndexDb> IndexDb::open(const platform::Path& path) {
  TAV_TRY(platform::fs().create_dirs(path.parent_path()));
  // A URI keeps any '?' or '#' in the path literal; '%' must be escaped.
  std::string uri = "file:";
  for (char c : path.string()) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      // "%%%02X" writes a '%' and two hex digits; the four-byte buffer holds those three
      // characters and the terminator.
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      uri += buf;
    } else {
      uri += c;
    }
  }
  return open_uri(uri);
}

// A private database that lasts as long as this connection, with the same schema.
Result<IndexDb> IndexDb::open_in_memory() { return open_uri(":memory:"); }

// SQLITE_OPEN_NOMUTEX gives the connection no lock of its own, so it must not be used by two
// threads at once.
Result<IndexDb> IndexDb::open_uri(const std::string& uri) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(uri.c_str(), &raw,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                               SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Wrapped before rc is checked because sqlite3_open_v2 can hand back a handle even when it
  // fails, and that handle must still be closed.
  IndexDb db(raw);  // closes the handle on every path
  if (rc != SQLITE_OK) return fail(AppError::from_sqlite(rc));
  TAV_TRY(db.init());
  return db;
}

// The 2000 ms busy timeout is set before any statement so a locked file waits instead of failing
// at once. The schema always runs first; the check then reads the stored CREATE text of
// telemetry_queue, where '' in the LIKE is an escaped quote, making the pattern %'linux'%.
Status IndexDb::init() {
  int rc = sqlite3_busy_timeout(db_, 2000);
  if (rc != SQLITE_OK) return fail(AppError::from_sqlite(rc));
  TAV_TRY(exec("PRAGMA secure_delete = ON;"));
  TAV_TRY(exec(kSchema));
  TAV_ASSIGN(std::int64_t widened,
             single_int(query("SELECT count(*) FROM sqlite_master WHERE name = 'telemetry_queue'"
                              " AND sql LIKE '%''linux''%'")));
  // A table created by the current kSchema already mentions 'linux', so the rebuild runs only for
  // a table made with the narrower check.
  if (widened > 0) return {};
  // kTelemetryLinux opens its own transaction, and sqlite3_exec stops at the first failing
  // statement, which would leave it open. The ROLLBACK ends it; its own error, such as when BEGIN
  // itself failed, is ignored, and the migration's error is returned.
  Status migrated = exec(kTelemetryLinux);
  if (!migrated) (void)exec("ROLLBACK;");
  return migrated;
}

// Runs every statement in the text in turn and stops at the first error. It takes no parameters,
// so it is used only with fixed SQL.
Status IndexDb::exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(AppError::from_sqlite(rc));
  return {};
}

// ---------------------------------------------------------------------------
// Lessons

Result<std::optional<LessonMeta>> IndexDb::get_lesson(std::string_view id) {
  // The id is validated before any query; an unknown id is an empty optional, not an error.
  TAV_TRY(validate_id(id));
  TAV_ASSIGN(auto rows, lessons(query("SELECT " TAV_LESSON_COLUMNS("")
                                      " FROM lessons_index WHERE id = ?1",
                                      id)));
  if (rows.empty()) return std::optional<LessonMeta>();
  return std::optional<LessonMeta>(std::move(rows.front()));
}

// With no filter, every active lesson; with one, `folder_id IS ?1`, where IS, unlike =, also
// matches when the bound value is NULL. The ORDER BY follows the columns of the listing indexes in
// kSchema.
Result<IndexDb::Stmt> IndexDb::list_lessons_query(const FolderFilter& filter) {
  if (!filter)
    return query("SELECT " TAV_LESSON_COLUMNS("") " FROM lessons_index"
                 " WHERE is_trashed = 0 ORDER BY is_pinned DESC, updated_at_ms DESC");
  return query("SELECT " TAV_LESSON_COLUMNS("") " FROM lessons_index"
               " WHERE is_trashed = 0 AND folder_id IS ?1"
               " ORDER BY is_pinned DESC, updated_at_ms DESC",
               *filter);
}

// Builds the lesson values from the same statement that list_lessons_json writes as text.
Result<std::vector<LessonMeta>> IndexDb::list_lessons(const FolderFilter& filter) {
  return lessons(list_lessons_query(filter));
}

// The count only sizes the buffer in lessons_text. It and the listing are separate statements
// outside a transaction, so a differing count just costs extra growth or spare capacity.
Result<std::string> IndexDb::list_lessons_json(const FolderFilter& filter) {
  TAV_ASSIGN(std::int64_t rows,
             filter ? single_int(query("SELECT COUNT(*) FROM lessons_index"
                                       " WHERE is_trashed = 0 AND folder_id IS ?1",
                                       *filter))
                    : count_active_lessons());
  return lessons_text(list_lessons_query(filter), static_cast<std::size_t>(rows));
}

// Only trashed lessons, most recently trashed first.
Result<std::vector<LessonMeta>> IndexDb::list_trash() {
  return lessons(query("SELECT " TAV_LESSON_COLUMNS("") " FROM lessons_index"
                       " WHERE is_trashed = 1 ORDER BY trashed_at_ms DESC"));
}

// A query with no word in it gives an empty list rather than an error. FTS5's bm25 is smaller for
// better matches, so ascending order puts the best first, and `limit` caps the rows.
Result<std::vector<LessonMeta>> IndexDb::search(std::string_view query_text, int limit) {
  auto match = build_fts_query(query_text);
  if (!match) return std::vector<LessonMeta>();
  // Joined by rowid (see upsert_lesson): reading f.lesson_id instead would load
  // every matching search row with its whole preview before ranking, several
  // times slower when thousands of lessons match.
  return lessons(query("SELECT " TAV_LESSON_COLUMNS("l.")
                       " FROM lessons_fts f JOIN lessons_index l ON l.rowid = f.rowid"
                       " WHERE lessons_fts MATCH ?1 AND l.is_trashed = 0"
                       " ORDER BY bm25(lessons_fts) LIMIT ?2",
                       *match, limit));
}

// The search row of a lesson shares the lesson row's rowid, so that it is
// found and joined without reading the search table's content (lesson_id is
// not indexed there, and reading it loads the whole preview). Every write to
// lessons_fts goes through here, remove_lesson_row or wipe_user_data, which
// keep that link.
Status IndexDb::upsert_lesson(const LessonMeta& meta, std::string_view preview) {
  // Ids are validated before the transaction. The folder subquery turns an id of a folder that
  // does not exist into NULL instead of failing the foreign key. An insert starts untrashed with
  // schema_version 2; an update keeps is_trashed, the trash times and created_at_ms, and adds 1 to
  // sync_version. Counts are clamped, e.g. a page_count of 0 is stored as 1, to pass the table's
  // CHECKs.
  TAV_TRY(validate_id(meta.id));
  if (meta.folder_id) TAV_TRY(validate_id(*meta.folder_id));
  std::string_view title = text::trim(meta.title);
  return in_transaction([&]() -> Status {
    TAV_TRY(run("INSERT INTO lessons_index (id, folder_id, title, board_mode, paper_preset,"
                " schema_version, page_count, stroke_count, asset_bytes, checksum_sha256,"
                " is_pinned, is_trashed, created_at_ms, updated_at_ms)"
                " VALUES (?1, (SELECT id FROM folders WHERE id = ?2), ?3, ?4, ?5, 2, ?6, ?7,"
                " ?8, ?9, ?10, 0, ?11, ?12)"
                " ON CONFLICT (id) DO UPDATE SET folder_id = excluded.folder_id,"
                " title = excluded.title, board_mode = excluded.board_mode,"
                " paper_preset = excluded.paper_preset, page_count = excluded.page_count,"
                " stroke_count = excluded.stroke_count, asset_bytes = excluded.asset_bytes,"
                " checksum_sha256 = excluded.checksum_sha256, is_pinned = excluded.is_pinned,"
                " updated_at_ms = excluded.updated_at_ms, sync_version = sync_version + 1",
                meta.id, meta.folder_id, title, meta.board_mode, meta.paper_preset,
                std::max<std::int64_t>(meta.page_count, 1),
                std::max<std::int64_t>(meta.stroke_count, 0),
                std::max<std::int64_t>(meta.asset_bytes, 0), meta.checksum_sha256,
                meta.is_pinned, meta.created_at_ms, meta.updated_at_ms));
    // An update leaves the existing row and its rowid in place, so the rowid is read back by id to
    // cover both paths.
    TAV_ASSIGN(std::int64_t rowid,
               single_int(query("SELECT rowid FROM lessons_index WHERE id = ?1", meta.id)));
    // The old search row is removed and a new one written under the same rowid. Title and preview
    // go through fold_d, as build_fts_query folds the query, and the preview is cut to
    // kPreviewChars first.
    TAV_TRY(run("DELETE FROM lessons_fts WHERE rowid = ?1", rowid));
    return run("INSERT INTO lessons_fts (rowid, lesson_id, title, text_preview)"
               " VALUES (?1, ?2, ?3, ?4)",
               rowid, meta.id, text::fold_d(title),
               text::fold_d(text::cut_chars(preview, kPreviewChars)));
  });
}

// Only an active lesson is trashed. sqlite3_changes reports the UPDATE just finished, so 0 means
// either no such id or a lesson already in the trash. With now = 1000 the purge time is 1000 +
// kTrashKeepMs.
Status IndexDb::trash_lesson(std::string_view id, std::int64_t now) {
  TAV_TRY(validate_id(id));
  TAV_TRY(run("UPDATE lessons_index SET is_trashed = 1, trashed_at_ms = ?2,"
              " purge_after_ms = ?3 WHERE id = ?1 AND is_trashed = 0",
              id, now, now + kTrashKeepMs));
  if (sqlite3_changes(db_) == 0)
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy sổ để chuyển vào Thùng rác"));
  return {};
}

// Both times are set to NULL with the flag, as the table CHECK requires for an untrashed row; a
// lesson not in the trash changes nothing and is reported as not found.
Status IndexDb::restore_lesson(std::string_view id) {
  TAV_TRY(validate_id(id));
  TAV_TRY(run("UPDATE lessons_index SET is_trashed = 0, trashed_at_ms = NULL,"
              " purge_after_ms = NULL WHERE id = ?1 AND is_trashed = 1",
              id));
  if (sqlite3_changes(db_) == 0)
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Sổ không nằm trong Thùng rác"));
  return {};
}

// A deadline equal to `now` counts as expired. Ordered by deadline, then id to break ties, so
// repeated calls list in the same order.
Result<std::vector<std::string>> IndexDb::expired_trash_ids(std::int64_t now) {
  return collect(query("SELECT id FROM lessons_index WHERE is_trashed = 1"
                       " AND purge_after_ms <= ?1 ORDER BY purge_after_ms, id",
                       now),
                 [](const Stmt& s) { return s.text(0); });
}

// The search row goes first, while the lesson row still exists to give its rowid. The lesson's
// asset_refs and ai_analyses rows go by ON DELETE CASCADE. The two deletes are not wrapped in a
// transaction.
Status IndexDb::remove_lesson_row(std::string_view id) {
  TAV_TRY(validate_id(id));
  TAV_TRY(run("DELETE FROM lessons_fts WHERE rowid = (SELECT rowid FROM lessons_index"
              " WHERE id = ?1)",
              id));
  return run("DELETE FROM lessons_index WHERE id = ?1", id);
}

// The folder id is bound as given, so a folder that does not exist fails the foreign key. An
// unknown lesson id updates no row and still returns success.
Status IndexDb::set_lesson_folder(std::string_view id, const std::optional<std::string>& folder_id,
                                  std::int64_t now) {
  TAV_TRY(validate_id(id));
  if (folder_id) TAV_TRY(validate_id(*folder_id));
  return run("UPDATE lessons_index SET folder_id = ?2, updated_at_ms = ?3 WHERE id = ?1", id,
             folder_id, now);
}

// Only the flag changes; updated_at_ms is left as it was.
Status IndexDb::pin_lesson(std::string_view id, bool pinned) {
  TAV_TRY(validate_id(id));
  return run("UPDATE lessons_index SET is_pinned = ?2 WHERE id = ?1", id, pinned);
}

// Also the row count list_lessons_json reserves for when no folder filter is given.
Result<std::int64_t> IndexDb::count_active_lessons() {
  return single_int(query("SELECT COUNT(*) FROM lessons_index WHERE is_trashed = 0"));
}

// ---------------------------------------------------------------------------
// Folders

Result<std::vector<Folder>> IndexDb::list_folders() {
  // Soft-deleted folders are left out. Ordering by depth first lists every level-1 folder before
  // any level-2 one, then by sort_order and name within a level.
  return collect(query("SELECT id, parent_id, name, depth, color_token, sort_order,"
                       " updated_at_ms FROM folders WHERE deleted_at_ms IS NULL"
                       " ORDER BY depth, sort_order, name"),
                 [](const Stmt& s) {
                   return Folder{.id = s.text(0),
                                 .parent_id = s.opt_text(1),
                                 .name = s.text(2),
                                 .depth = s.i64(3),
                                 .color_token = s.opt_text(4),
                                 .sort_order = s.i64(5),
                                 .updated_at_ms = s.i64(6)};
                 });
}

// A top-level folder has depth 1; a child gets its parent's depth plus one, and the parent must
// exist and not be soft-deleted. sort_order is one past the largest among siblings: siblings at 0,
// 1 and 2 give 3, and a first child gets 0 from COALESCE. A duplicate id fails the primary key at
// the insert.
Result<Folder> IndexDb::create_folder(std::string_view id, const std::optional<std::string>& parent_id,
                                      std::string_view name, std::int64_t now) {
  TAV_TRY(validate_id(id));
  auto trimmed = trimmed_name(name, kFolderNameChars);
  if (!trimmed) return fail(folder_name_error());
  std::int64_t depth = 1;
  if (parent_id) {
    TAV_TRY(validate_id(*parent_id));
    TAV_ASSIGN(auto parent, collect(query("SELECT depth FROM folders WHERE id = ?1"
                                          " AND deleted_at_ms IS NULL",
                                          *parent_id),
                                    [](const Stmt& s) { return s.i64(0); }));
    if (parent.empty())
      return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Thư mục cha không tồn tại"));
    depth = parent.front() + 1;
    // A parent already at the deepest level gives a child one level too deep, which is refused
    // with the limit attached as maxDepth.
    if (depth > kMaxFolderDepth)
      return fail(AppError::input("Thư mục chỉ lồng tối đa 4 cấp")
                      .with_num("maxDepth", static_cast<double>(kMaxFolderDepth)));
  }
  TAV_ASSIGN(std::int64_t sort_order,
             single_int(query("SELECT COALESCE(MAX(sort_order) + 1, 0) FROM folders"
                              " WHERE parent_id IS ?1",
                              parent_id)));
  TAV_TRY(run("INSERT INTO folders (id, parent_id, name, depth, sort_order, created_at_ms,"
              " updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
              id, parent_id, *trimmed, depth, sort_order, now));
  // Built from the values just inserted rather than read back; created_at_ms and updated_at_ms
  // were both set to `now` through the repeated ?6.
  return Folder{.id = std::string(id),
                .parent_id = parent_id,
                .name = std::string(*trimmed),
                .depth = depth,
                .color_token = std::nullopt,
                .sort_order = sort_order,
                .updated_at_ms = now};
}

// The trimmed name is stored; 0 changed rows means no folder with that id.
Status IndexDb::rename_folder(std::string_view id, std::string_view name, std::int64_t now) {
  TAV_TRY(validate_id(id));
  auto trimmed = trimmed_name(name, kFolderNameChars);
  if (!trimmed) return fail(folder_name_error());
  TAV_TRY(run("UPDATE folders SET name = ?2, updated_at_ms = ?3 WHERE id = ?1", id, *trimmed, now));
  if (sqlite3_changes(db_) == 0)
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy thư mục"));
  return {};
}

// An id that matches no folder deletes nothing and still succeeds.
Status IndexDb::delete_folder(std::string_view id) {
  TAV_TRY(validate_id(id));
  // The sub-folders go by cascade and their lessons move to the top level by
  // ON DELETE SET NULL, both only while foreign keys are enforced.
  TAV_TRY(exec("PRAGMA foreign_keys = ON"));
  return run("DELETE FROM folders WHERE id = ?1", id);
}

// ---------------------------------------------------------------------------
// Roster

Result<std::vector<RosterEntry>> IndexDb::list_roster(std::string_view class_label) {
  // Matches the class label exactly as passed; names come in order of creation, with id breaking
  // ties.
  return collect(query("SELECT id, class_label, display_name, pick_count, last_picked_ms"
                       " FROM classroom_rosters WHERE class_label = ?1"
                       " ORDER BY created_at_ms, id",
                       class_label),
                 [](const Stmt& s) {
                   return RosterEntry{.id = s.text(0),
                                      .class_label = s.text(1),
                                      .display_name = s.text(2),
                                      .pick_count = s.i64(3),
                                      .last_picked_ms = s.opt_i64(4)};
                 });
}

// Display names from every class, in no set order.
Result<std::vector<std::string>> IndexDb::roster_names() {
  return collect(query("SELECT display_name FROM classroom_rosters"),
                 [](const Stmt& s) { return s.text(0); });
}

// The label is trimmed and an empty one becomes kDefaultClass before both the count and the
// insert, so they see the same class. With 100 names in a class the 101st is refused.
// sync_eligible is always 0, the only value its CHECK allows.
Status IndexDb::add_roster_name(std::string_view id, std::string_view class_label,
                                std::string_view name, std::int64_t now) {
  TAV_TRY(validate_id(id));
  auto trimmed = trimmed_name(name, kRosterNameChars);
  if (!trimmed) return fail(AppError::input("Tên học sinh phải từ 1 đến 60 ký tự"));
  std::string_view label = text::trim(class_label);
  if (label.empty()) label = kDefaultClass;
  TAV_ASSIGN(std::int64_t count,
             single_int(query("SELECT COUNT(*) FROM classroom_rosters WHERE class_label = ?1",
                              label)));
  if (count >= kRosterPerClass) return fail(AppError::input("Mỗi lớp tối đa 100 tên"));
  return run("INSERT INTO classroom_rosters (id, class_label, display_name, pick_count,"
             " sync_eligible, created_at_ms) VALUES (?1, ?2, ?3, 0, 0, ?4)",
             id, label, *trimmed, now);
}

// An id that matches no entry deletes nothing and still succeeds.
Status IndexDb::delete_roster_name(std::string_view id) {
  TAV_TRY(validate_id(id));
  return run("DELETE FROM classroom_rosters WHERE id = ?1", id);
}

// Adds one pick and records its time; an unknown id updates nothing and still succeeds.
Status IndexDb::mark_picked(std::string_view id, std::int64_t now) {
  TAV_TRY(validate_id(id));
  return run("UPDATE classroom_rosters SET pick_count = pick_count + 1, last_picked_ms = ?2"
             " WHERE id = ?1",
             id, now);
}

// ---------------------------------------------------------------------------
// Other tables

Status IndexDb::record_asset(std::string_view lesson_id, std::string_view asset_hash,
                             std::string_view ext, std::string_view mime, std::int64_t size_bytes,
                             std::int64_t now) {
  // INSERT OR IGNORE records a (lesson, hash) pair only once, keeping the first row's metadata.
  // The kind is derived from the MIME type by asset_kind.
  return run("INSERT OR IGNORE INTO asset_refs (lesson_id, asset_hash, ext, kind, mime_type,"
             " size_bytes, created_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             lesson_id, asset_hash, ext, asset_kind(mime), mime, size_bytes, now);
}

// A missing key is an empty optional, not an error.
Result<std::optional<std::string>> IndexDb::kv_get(std::string_view key) {
  TAV_ASSIGN(auto rows, collect(query("SELECT v FROM app_kv WHERE k = ?1", key),
                                [](const Stmt& s) { return s.text(0); }));
  if (rows.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(rows.front()));
}

// Inserts the key or overwrites its value and time.
Status IndexDb::kv_set(std::string_view key, std::string_view value, std::int64_t now) {
  return run("INSERT INTO app_kv (k, v, updated_at_ms) VALUES (?1, ?2, ?3)"
             " ON CONFLICT (k) DO UPDATE SET v = excluded.v, updated_at_ms = excluded.updated_at_ms",
             key, value, now);
}

// Every pair is written in one transaction, so either all are stored or none. The pairs are stored
// in order, so a repeated key keeps its last value.
Status IndexDb::kv_set_all(
    std::initializer_list<std::pair<std::string_view, std::string_view>> rows, std::int64_t now) {
  return in_transaction([&]() -> Status {
    for (const auto& [key, value] : rows) TAV_TRY(kv_set(key, value, now));
    return {};
  });
}

Status IndexDb::kv_remove(std::string_view key) {
  return run("DELETE FROM app_kv WHERE k = ?1", key);
}

// Event names and platforms outside the table's CHECK lists are refused by SQLite, as is a
// repeated event_id by the primary key.
Status IndexDb::telemetry_insert(std::string_view event_id, std::string_view event_name,
                                 std::string_view anon_install_id, std::string_view platform,
                                 std::string_view app_version, std::string_view payload_json,
                                 std::int64_t occurred_at_ms) {
  return run("INSERT INTO telemetry_queue (event_id, event_name, anon_install_id, platform,"
             " app_version, payload_json, occurred_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             event_id, event_name, anon_install_id, platform, app_version, payload_json,
             occurred_at_ms);
}

// EXISTS yields 0 or 1, so a result of 1 means at least one such event is queued.
Result<bool> IndexDb::telemetry_has_event(std::string_view event_name) {
  TAV_ASSIGN(std::int64_t found,
             single_int(query("SELECT EXISTS (SELECT 1 FROM telemetry_queue"
                              " WHERE event_name = ?1)",
                              event_name)));
  return found == 1;
}

// COUNT(sent_at_ms) counts only non-NULL values, so the pair is (unsent, sent): 5 rows with 2 sent
// give (3, 2).
Result<std::pair<std::int64_t, std::int64_t>> IndexDb::telemetry_counts() {
  TAV_ASSIGN(Stmt stmt, query("SELECT COUNT(*) - COUNT(sent_at_ms), COUNT(sent_at_ms)"
                              " FROM telemetry_queue"));
  TAV_ASSIGN(bool row, stmt.step());
  if (!row) return fail(AppError::sqlite_no_row());
  return std::pair{stmt.i64(0), stmt.i64(1)};
}

// The SQL strings are built once and kept in a static vector, so their addresses, which are the
// statement cache's keys, stay the same across calls. A name outside kUserTables is an input
// error.
Result<std::int64_t> IndexDb::table_count(std::string_view table) {
  // The statement text comes from the fixed list, never from the caller.
  static const std::vector<std::string> kCountSql = [] {
    std::vector<std::string> sql;
    for (const char* name : kUserTables) sql.push_back(std::string("SELECT COUNT(*) FROM ") + name);
    return sql;
  }();
  for (std::size_t i = 0; i < std::size(kUserTables); ++i)
    if (table == kUserTables[i]) return single_int(query(kCountSql[i].c_str()));
  return fail(AppError::input("Bảng không hợp lệ"));
}

// Counts come in kUserTables order; the first failing count stops the whole report.
Result<std::vector<std::pair<std::string, std::int64_t>>> IndexDb::user_row_counts() {
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (const char* name : kUserTables) {
    TAV_ASSIGN(std::int64_t n, table_count(name));
    counts.emplace_back(name, n);
  }
  return counts;
}

// Children are deleted before the rows they reference, assets and analyses before lessons and
// lessons before folders, so no cascade is needed. app_kv is kept when `keep_settings` is set. The
// checkpoint and VACUUM run after the commit, since VACUUM cannot run inside a transaction.
Status IndexDb::wipe_user_data(bool keep_settings) {
  TAV_TRY(in_transaction([&]() -> Status {
    TAV_TRY(exec("DELETE FROM ai_analyses; DELETE FROM asset_refs; DELETE FROM lessons_fts;"
                 " DELETE FROM lessons_index; DELETE FROM folders;"
                 " DELETE FROM classroom_rosters; DELETE FROM telemetry_queue;"));
    // Deleted rows leave their words in the search index's segments until
    // it is rebuilt; rebuilding the now empty table drops them.
    TAV_TRY(exec("INSERT INTO lessons_fts (lessons_fts) VALUES ('rebuild');"));
    return keep_settings ? Status() : exec("DELETE FROM app_kv;");
  }));
  return exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;");
}

// ---------------------------------------------------------------------------
// Search query

std::optional<std::string> build_fts_query(std::string_view query) {
  // The query is folded as the stored text is, then scanned one code point at a time; characters
  // that are not letters or digits separate words. Each word becomes a quoted prefix term and
  // terms are joined by AND, at most kMaxQueryTokens of them: for text fold_d leaves as it is,
  // "abc 12" gives "abc"* AND "12"*.
  std::string folded = text::fold_d(query);
  std::string_view s = folded;
  std::string out;
  int tokens = 0;
  std::size_t pos = 0;
  while (pos < s.size() && tokens < kMaxQueryTokens) {
    std::size_t start = pos;
    // Advances `pos` past the code point, so the `continue` for a separator still moves on.
    char32_t c = text::next_code_point(s, pos);
    if (!text::is_alnum(c)) continue;
    // A word: letters and digits, with the combining marks that follow them.
    std::size_t end = pos;
    while (pos < s.size()) {
      std::size_t next = pos;
      char32_t d = text::next_code_point(s, next);
      if (!text::is_alnum(d) && !text::is_combining_mark(d)) break;
      pos = end = next;
    }
    // Every word after the first is preceded by " AND ".
    if (tokens++ > 0) out += " AND ";
    // Words hold no double quote, so the quoting needs no escapes.
    out += '"';
    out += s.substr(start, end - start);
    out += "\"*";
  }
  // Nothing word-like in the query gives no query, which search turns into an empty list.
  if (tokens == 0) return std::nullopt;
  return out;
}

// ---------------------------------------------------------------------------
// JSON forms

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

namespace {

// Calls `member(name, value)` for each member of a lesson's JSON form, in its fixed order; both
// the DOM form and the text of long lists are written from here.
template <class Member>
void each_member(const LessonMeta& m, Member&& member) {
  // The single list of names and order for both to_json and append_lesson_json, so the DOM and
  // text forms of a lesson match member for member.
  member("id", m.id);
  member("folderId", m.folder_id);
  member("title", m.title);
  member("boardMode", m.board_mode);
  member("paperPreset", m.paper_preset);
  member("pageCount", m.page_count);
  member("strokeCount", m.stroke_count);
  member("assetBytes", m.asset_bytes);
  member("checksumSha256", m.checksum_sha256);
  member("isPinned", m.is_pinned);
  member("isTrashed", m.is_trashed);
  member("trashedAtMs", m.trashed_at_ms);
  member("purgeAfterMs", m.purge_after_ms);
  member("createdAtMs", m.created_at_ms);
  member("updatedAtMs", m.updated_at_ms);
}

// One overload per member type passed by each_member; strings go through append_json_string for
// quoting and escaping.
void append_value(std::string& out, const std::string& v) { append_json_string(out, v); }
void append_value(std::string& out, std::int64_t v) { out += std::to_string(v); }
void append_value(std::string& out, bool v) { out += v ? "true" : "false"; }
// Empty optionals are written as the literal null, the same as or_null gives the DOM form.
template <class T>
void append_value(std::string& out, const std::optional<T>& v) {
  if (v) append_value(out, *v);
  else out += "null";
}

}  // namespace

// The requires-expression picks at compile time the members that are optionals, which go through
// or_null; the rest are assigned directly.
void to_json(nlohmann::ordered_json& out, const LessonMeta& m) {
  out = nlohmann::ordered_json::object();
  each_member(m, [&](const char* name, const auto& value) {
    if constexpr (requires { value.has_value(); }) out[name] = or_null(value);
    else out[name] = value;
  });
}

// `sep` starts as '{', so the first member opens the object and each later one is preceded by a
// comma, e.g. {"id":"a","folderId":null,...}.
void append_lesson_json(std::string& out, const LessonMeta& m) {
  char sep = '{';
  each_member(m, [&](const char* name, const auto& value) {
    out += sep;
    out += '"';
    out += name;
    out += "\":";
    append_value(out, value);
    sep = ',';
  });
  out += '}';
}

// The same array text as lessons_text, written from lessons already read, without reserving space
// first.
std::string lessons_json(const std::vector<LessonMeta>& lessons) {
  std::string out = "[";
  for (const LessonMeta& m : lessons) {
    if (out.size() > 1) out += ',';
    append_lesson_json(out, m);
  }
  out += ']';
  return out;
}

// An empty parent_id or color_token becomes null.
void to_json(nlohmann::ordered_json& out, const Folder& f) {
  out = nlohmann::ordered_json::object();
  out["id"] = f.id;
  out["parentId"] = or_null(f.parent_id);
  out["name"] = f.name;
  out["depth"] = f.depth;
  out["colorToken"] = or_null(f.color_token);
  out["sortOrder"] = f.sort_order;
  out["updatedAtMs"] = f.updated_at_ms;
}

// A name never picked has a null lastPickedMs.
void to_json(nlohmann::ordered_json& out, const RosterEntry& r) {
  out = nlohmann::ordered_json::object();
  out["id"] = r.id;
  out["classLabel"] = r.class_label;
  out["displayName"] = r.display_name;
  out["pickCount"] = r.pick_count;
  out["lastPickedMs"] = or_null(r.last_picked_ms);
}

}  // namespace tav
