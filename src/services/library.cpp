/*
 * Keeps the lesson files and the index in step by building each index row from a parsed document.
 * meta_from_doc and text_preview turn a document into the row and its search text. save, open and
 * restore_prev write or read the file through the lesson store and then upsert that row.
 * delete_forever and purge_expired remove the lesson directory before its row. reindex reuses open
 * for each directory that has no row yet.
 */
#include "services/library.h"

#include "json.h"
#include "platform/crypto.h"
#include "services/assets.h"
#include "services/state.h"
#include "services/text.h"

namespace tav::library {
namespace {


// Titles are trimmed first, then cut to this many characters.
constexpr std::size_t kMaxTitleChars = 200;
// The roster class that receives the names imported from version-1 documents.
constexpr std::string_view kDefaultClass = "Mac dinh";

std::optional<std::string_view> text_member(FastValue obj, const char* key) { return text_of(member(obj, key)); }

// A missing, non-text or blank title gives the placeholder title, so a row always has a non-empty
// title.
std::string title_of(FastValue doc) {
  auto title = text_member(doc, "title");
  std::string_view t = title ? text::cut_chars(text::trim(*title), kMaxTitleChars) : std::string_view();
  return t.empty() ? "Sổ chưa đặt tên" : std::string(t);
}

// Only the first page's paper counts. A missing or empty pages array, or a first page without a
// text paper, gives "white".
std::string paper_of(FastValue doc) {
  simdjson::dom::array pages;
  if (auto v = member(doc, "pages"); v && v->get_array().get(pages) == simdjson::SUCCESS && pages.begin() != pages.end())
    if (auto paper = text_member(*pages.begin(), "paper")) return std::string(*paper);
  return "white";
}

// Writes the lesson's index row from the document text `json`.
Status index_lesson(IndexDb& db, const platform::Path& data_dir, std::string_view id,
                    std::string_view json, std::int64_t now) {
  // Parses the text itself, so a caller can index text that the lesson store has not parsed, such
  // as restored or converted content.
  FastJson doc;
  TAV_TRY(doc.parse_or_error(json));
  TAV_ASSIGN(platform::Path dir, lesson_dir(data_dir, id));
  // The existing row passes its folder, pin and creation time on, because no folder is given here.
  TAV_ASSIGN(std::optional<LessonMeta> existing, db.get_lesson(id));
  LessonMeta meta = meta_from_doc(doc.root(), id, std::nullopt, platform::sha256_hex(json),
                                  assets::total_bytes(dir), existing, now);
  return db.upsert_lesson(meta, text_preview(doc.root()));
}

}  // namespace

std::string imported_roster_id(std::string_view name) {
  return "r" + platform::sha256_hex(name).substr(0, 16);
}

LessonMeta meta_from_doc(FastValue doc, std::string_view id, const std::optional<std::string>& folder_id,
                         std::string checksum, std::uint64_t asset_bytes,
                         const std::optional<LessonMeta>& existing, std::int64_t now) {
  auto mode = text_member(doc, "mode");
  LessonMeta meta;
  meta.id = std::string(id);
  // An explicit folder wins, then the existing row's folder, then the top level. Trash state is
  // not set here; the upsert keeps it.
  meta.folder_id = folder_id ? folder_id : existing ? existing->folder_id : std::nullopt;
  meta.title = title_of(doc);
  // Any mode other than "infinite", a missing one included, is stored as "paged".
  meta.board_mode = mode && *mode == "infinite" ? "infinite" : "paged";
  meta.paper_preset = paper_of(doc);
  meta.page_count = static_cast<std::int64_t>(storage::page_count(doc));
  meta.stroke_count = static_cast<std::int64_t>(storage::stroke_count(doc));
  meta.asset_bytes = static_cast<std::int64_t>(asset_bytes);
  meta.checksum_sha256 = std::move(checksum);
  // Pin and creation time carry over from the existing row; a new lesson is unpinned and created
  // now. updated_at_ms is always now.
  meta.is_pinned = existing && existing->is_pinned;
  meta.created_at_ms = existing ? existing->created_at_ms : now;
  meta.updated_at_ms = now;
  return meta;
}

// The boards are every page in order, then infiniteBoard. A non-object board and any item without
// a text member add nothing.
std::string text_preview(FastValue doc) {
  std::vector<FastValue> boards;
  simdjson::dom::array pages;
  if (auto v = member(doc, "pages"); v && v->get_array().get(pages) == simdjson::SUCCESS)
    for (FastValue page : pages) boards.push_back(page);
  if (auto board = member(doc, "infiniteBoard")) boards.push_back(*board);

  std::string out;
  // A blank goes only between pieces. For example, a board named "A" with texts "b" and "c" gives
  // "A b c".
  auto add = [&](std::optional<std::string_view> piece) {
    if (!piece) return;
    if (!out.empty()) out += ' ';
    out += *piece;
  };
  auto add_each = [&](FastValue board, const char* list) {
    simdjson::dom::array items;
    if (auto v = member(board, list); !v || v->get_array().get(items) != simdjson::SUCCESS) return;
    for (FastValue item : items) add(text_member(item, "text"));
  };
  for (FastValue board : boards) {
    if (!board.is_object()) continue;
    add(text_member(board, "name"));
    add_each(board, "texts");
    add_each(board, "beautifiedItems");
    if (auto slide = member(board, "slideContent")) add(text_member(*slide, "title"));
  }
  return out;
}

Result<SaveReceipt> save(IndexDb& db, const platform::Path& data_dir, std::string_view id, ParseInput json,
                         const std::optional<std::string>& folder_id, std::int64_t now) {
  // The trash check comes before the file write, so a trashed lesson's file is never changed.
  TAV_ASSIGN(std::optional<LessonMeta> existing, db.get_lesson(id));
  if (existing && existing->is_trashed)
    return fail(AppError::input("Sổ đang trong Thùng rác, hãy khôi phục trước khi sửa"));
  FastJson doc;
  // The store parses the text into doc while saving; the row is built from that parse and its
  // checksum.
  TAV_ASSIGN(std::string checksum, storage::save_lesson(data_dir, id, json, &doc));
  TAV_ASSIGN(platform::Path dir, lesson_dir(data_dir, id));
  LessonMeta meta = meta_from_doc(doc.root(), id, folder_id, checksum, assets::total_bytes(dir), existing, now);
  TAV_TRY(db.upsert_lesson(meta, text_preview(doc.root())));
  return SaveReceipt{std::move(checksum), now, meta.stroke_count};
}

Result<storage::LoadedLesson> open(IndexDb& db, const platform::Path& data_dir, std::string_view id,
                                   std::int64_t now) {
  TAV_ASSIGN(storage::LoadedLesson loaded, storage::load_lesson(data_dir, id));
  // An unconverted lesson that already has a row returns here without touching the roster or the
  // index.
  if (!loaded.migrated_from) {
    TAV_ASSIGN(std::optional<LessonMeta> existing, db.get_lesson(id));
    if (existing) return loaded;
  }
  for (const std::string& name : loaded.roster_names) {
    auto added = db.add_roster_name(imported_roster_id(name), kDefaultClass, name, now);
    // E_INPUT: in practice the name was imported before and its id exists.
    if (!added && added.error().code != ErrorCode::E_INPUT) return fail(std::move(added.error()));
  }
  // The converted text is written back before indexing, so the file and the row describe the same
  // content.
  if (loaded.needs_save) TAV_TRY(storage::save_lesson(data_dir, id, loaded.json));
  TAV_TRY(index_lesson(db, data_dir, id, loaded.json, now));
  return loaded;
}

Result<std::string> restore_prev(IndexDb& db, const platform::Path& data_dir, std::string_view id,
                                 std::int64_t now) {
  TAV_ASSIGN(std::string text, storage::restore_prev(data_dir, id));
  // The row is rebuilt from the restored text. The folder and pin carry over from the existing
  // row.
  TAV_TRY(index_lesson(db, data_dir, id, text, now));
  return text;
}

Status delete_forever(IndexDb& db, const platform::Path& data_dir, std::string_view id) {
  TAV_ASSIGN(std::optional<LessonMeta> existing, db.get_lesson(id));
  if (!existing) return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy sổ"));
  if (!existing->is_trashed) return fail(AppError::input("Chỉ xoá vĩnh viễn sổ đã nằm trong Thùng rác"));
  // Files go first. If removing them fails, the row stays and the lesson is still listed in the
  // trash.
  TAV_TRY(storage::purge_lesson_dir(data_dir, id));
  return db.remove_lesson_row(id);
}

Result<std::vector<std::string>> purge_expired(IndexDb& db, const platform::Path& data_dir, std::int64_t now) {
  TAV_ASSIGN(std::vector<std::string> expired, db.expired_trash_ids(now));
  std::vector<std::string> purged;
  for (std::string& id : expired) {
    TAV_TRY(storage::purge_lesson_dir(data_dir, id));
    TAV_TRY(db.remove_lesson_row(id));
    purged.push_back(std::move(id));
  }
  return purged;
}

Result<std::uint64_t> reindex(IndexDb& db, const platform::Path& data_dir, std::int64_t now) {
  std::uint64_t opened = 0;
  for (const std::string& id : storage::list_lesson_ids(data_dir)) {
    TAV_ASSIGN(std::optional<LessonMeta> existing, db.get_lesson(id));
    if (existing) continue;
    // A failed open is dropped and not counted. A failing get_lesson, however, ends the whole
    // re-index with its error.
    if (open(db, data_dir, id, now)) ++opened;
  }
  return opened;
}

}  // namespace tav::library
