#include "services/storage.h"

#include <limits>

#include "platform/crypto.h"
#include "services/state.h"
#include "sync.h"

namespace tav::storage {
namespace {

using platform::fs;
using platform::Path;

struct Unit {};
// Serialises every save and restore of every lesson.
PoisonLock<Unit> g_save_lock;

Result<PoisonLock<Unit>::Guard> take_save_lock() {
  static const AppError busy{ErrorCode::E_BUSY, "Đang lưu sổ khác", true, {}};
  return g_save_lock.lock(busy);
}

constexpr const char* kCurrent = "lesson.json";
constexpr const char* kTmp = "lesson.json.tmp";
constexpr const char* kPrev = "lesson.prev.json";
constexpr const char* kV1Backup = "lesson.v1.bak.json";
constexpr const char* kCorrupt = "lesson.corrupt.json";

bool is_file(const Path& path) {
  auto info = fs().stat(path);
  return info && *info && !(*info)->is_dir;
}

// Like is_file, but a failed look-up is an error rather than "absent".
Result<bool> file_present(const Path& path) {
  TAV_ASSIGN(auto info, fs().stat(path));
  return info && !info->is_dir;
}

std::optional<Json> parse(std::string_view text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

AppError damaged_file() { return AppError::corrupt("Tệp sổ bị hỏng"); }

// The copy at `path` when it is a file that parses and is good for `id`.
std::optional<Json> good_copy_at(const Path& path, std::string_view id) {
  if (!is_file(path)) return std::nullopt;
  auto doc = read_json(path);
  if (!doc || !is_good_copy(*doc, id)) return std::nullopt;
  return std::move(*doc);
}

// The text of the file at `path` when it parses and is a good copy for `id`.
std::optional<std::string> good_text_at(const Path& path, std::string_view id) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  auto doc = parse(*text);
  if (!doc || !is_good_copy(*doc, id)) return std::nullopt;
  return std::move(*text);
}

std::int64_t updated_at_ms(const Json& doc) {
  auto it = doc.find("updatedAtMs");
  if (it == doc.end()) return 0;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(v);
  }
  return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::uint64_t array_size(const Json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

std::string serialize(const Json& doc) { return doc.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t page_count(const Json& doc) {
  auto it = doc.find("pages");
  if (it == doc.end() || !it->is_array()) return 1;
  return std::max<std::uint64_t>(1, it->size());
}

std::uint64_t stroke_count(const Json& doc) {
  std::uint64_t count = 0;
  if (auto pages = doc.find("pages"); pages != doc.end() && pages->is_array())
    for (const Json& page : *pages) count += array_size(page, "strokes");
  if (auto board = doc.find("infiniteBoard"); board != doc.end()) count += array_size(*board, "strokes");
  return count;
}

Result<Json> read_json(const Path& path) {
  TAV_ASSIGN(std::string text, platform::read_file(path));
  auto doc = parse(text);
  if (!doc) return fail(damaged_file());
  return std::move(*doc);
}

bool is_good_copy(const Json& doc, std::string_view id) {
  auto it = doc.is_object() ? doc.find("id") : doc.end();
  if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>() != id) return false;
  auto version = migrate::detect_version(doc);
  if (!version) return false;
  if (*version == 2) return migrate::validate_v2(doc).has_value();
  if (*version == 1) {
    auto pages = doc.find("pages");
    return pages != doc.end() && pages->is_array();
  }
  return false;
}

Result<std::string> save_lesson(const Path& data_dir, std::string_view id, std::string_view json_bytes) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  if (json_bytes.size() > kMaxLessonBytes)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Sổ vượt 64 MB"));
  auto doc = parse(json_bytes);
  if (!doc) return fail(AppError::input("JSON sổ không hợp lệ"));
  TAV_TRY(migrate::validate_v2(*doc));
  const Json& doc_id = (*doc)["id"];
  if (doc_id.get_ref<const std::string&>() != id)
    return fail(AppError{ErrorCode::E_ID, "Mã sổ trong JSON không khớp", false, {}});

  TAV_ASSIGN(auto lock, take_save_lock());
  TAV_TRY(fs().create_dirs(dir));
  Path current = dir / kCurrent;
  Path tmp = dir / kTmp;
  TAV_TRY(platform::write_file_synced(tmp, json_bytes));
  // Only a good current copy becomes the previous revision; a damaged one
  // must not push the older good revision out.
  if (is_file(current))
    if (auto text = good_text_at(current, id)) TAV_TRY(platform::write_atomic(dir / kPrev, *text));
  TAV_TRY(fs().rename(tmp, current));
  platform::sync_dir(dir);
  return platform::sha256_hex(json_bytes);
}

Result<LoadedLesson> load_lesson(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  Path current = dir / kCurrent, tmp = dir / kTmp, prev = dir / kPrev;
  Json doc;
  std::optional<std::string> from;
  // A failed look-up is not "missing": recovery would overwrite the file.
  TAV_ASSIGN(bool has_current, file_present(current));
  if (has_current) {
    auto read = read_json(current);
    if (!read) return fail(damaged_file().with_bool("hasPrev", is_file(prev)));
    doc = std::move(*read);
  } else if (auto copy = good_copy_at(tmp, id)) {
    doc = std::move(*copy);
    from = "tmp";
  } else if (auto copy = good_copy_at(prev, id)) {
    doc = std::move(*copy);
    from = "prev";
  } else {
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy sổ"));
  }

  TAV_ASSIGN(std::uint64_t version, migrate::detect_version(doc));
  TAV_TRY(migrate::ensure_supported(version));

  if (version == 1) {
    Path backup = dir / kV1Backup;
    if (!is_file(backup)) TAV_TRY(platform::write_atomic(backup, serialize(doc)));
    DirSink sink(dir);
    TAV_ASSIGN(migrate::Migration m, migrate::migrate_v1_to_v2(doc, sink));
    return LoadedLesson{1, serialize(m.document), std::move(m.students), from, m.dropped, true};
  }

  std::string text = serialize(doc);
  if (from == "tmp") {
    TAV_TRY(fs().rename(tmp, current));
    platform::sync_dir(dir);
  } else if (from == "prev") {
    TAV_TRY(platform::write_atomic(current, text));
  }
  return LoadedLesson{std::nullopt, std::move(text), {}, from, 0, false};
}

Result<std::string> restore_prev(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  TAV_ASSIGN(auto lock, take_save_lock());
  Path current = dir / kCurrent, prev = dir / kPrev;
  if (!is_file(prev))
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Chưa có bản lưu trước để khôi phục"));

  AppError unusable = AppError::corrupt("Bản dự phòng cũng không dùng được");
  auto previous = read_json(prev);
  if (!previous) return fail(previous.error().code == ErrorCode::E_CORRUPT ? unusable : previous.error());
  TAV_ASSIGN(std::uint64_t version, migrate::detect_version(*previous));
  TAV_TRY(migrate::ensure_supported(version));
  if (!is_good_copy(*previous, id)) return fail(unusable);
  std::string restored = serialize(*previous);

  // The displaced current copy is kept: a good one as the previous revision
  // (the two swap), a bad one aside as lesson.corrupt.json.
  // A current file that cannot even be looked up must not be overwritten.
  TAV_ASSIGN(bool has_current, file_present(current));
  if (has_current) {
    if (auto text = good_text_at(current, id))
      TAV_TRY(platform::write_atomic(prev, *text));
    else
      TAV_TRY(fs().rename(current, dir / kCorrupt));
  }
  TAV_TRY(platform::write_atomic(current, restored));
  return restored;
}

std::optional<SaveRevisionInfo> revision_info(const Path& path, std::string_view id) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  auto doc = parse(*text);
  if (!doc || !is_good_copy(*doc, id)) return std::nullopt;
  return SaveRevisionInfo{updated_at_ms(*doc), page_count(*doc), stroke_count(*doc), text->size(),
                          platform::sha256_hex(*text)};
}

Result<LessonSaveHistory> save_history(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  return LessonSaveHistory{revision_info(dir / kCurrent, id), revision_info(dir / kPrev, id),
                           is_file(dir / kV1Backup)};
}

std::vector<std::string> list_lesson_ids(const Path& data_dir) {
  Path lessons = data_dir / "lessons";
  auto names = fs().list_dir(lessons);
  if (!names) return {};
  std::vector<std::string> ids;
  for (std::string& name : *names) {
    if (!validate_id(name)) continue;
    auto info = fs().stat(lessons / name);
    if (info && *info && (*info)->is_dir) ids.push_back(std::move(name));
  }
  return ids;
}

Status purge_lesson_dir(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  if (!platform::exists(dir)) return {};
  return fs().remove_tree(dir);
}

Result<Json> DirSink::put(std::string_view bytes, std::string_view mime) {
  TAV_ASSIGN(assets::AssetRef ref, assets::put_asset(dir_, bytes, assets::ext_from_mime(mime)));
  Json value = ref.to_json<Json>();
  stored_.push_back(std::move(ref));
  return value;
}

}  // namespace tav::storage
