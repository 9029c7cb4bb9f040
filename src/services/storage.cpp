#include "services/storage.h"

#include <algorithm>
#include <future>
#include <map>
#include <memory>

#include "platform/crypto.h"
#include "services/state.h"
#include "sync.h"

namespace tav::storage {
namespace {

using platform::fs;
using platform::Path;

// Checksums of the documents this process checked and stored as each
// lesson's current copy, by lesson id: a current file with that checksum is
// a good copy without being read into a parser again.
using CheckedCopies = std::map<std::string, std::string, std::less<>>;
// Serialises every save and restore of every lesson.
PoisonLock<CheckedCopies> g_save_lock;

Result<PoisonLock<CheckedCopies>::Guard> take_save_lock() {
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

AppError damaged_file() { return AppError::corrupt("Tệp sổ bị hỏng"); }

// The text of the file at `path` when it parses (in `doc`) and is a good
// copy for `id`.
std::optional<std::string> good_text_at(const Path& path, std::string_view id, FastJson& doc) {
  auto text = platform::read_file(path);
  if (!text || !doc.parse(*text) || !is_good_copy(doc.root(), id, *text)) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> good_text_at(const Path& path, std::string_view id) {
  FastJson doc;
  return good_text_at(path, id, doc);
}

// The text at `path` when it is a file that parses and is good for `id`;
// nothing when it is absent or not a good copy. A failed look-up or read is
// returned: taking an older copy in its place would write that one over it.
Result<std::optional<std::string>> recovery_copy(const Path& path, std::string_view id) {
  TAV_ASSIGN(bool present, file_present(path));
  if (!present) return std::optional<std::string>{};
  TAV_ASSIGN(std::string text, platform::read_file(path));
  FastJson doc;
  if (!doc.parse(text) || !is_good_copy(doc.root(), id, text)) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(text)};
}

// Removes `path`; a missing file is not an error.
Status remove_if_present(const Path& path) {
  auto removed = fs().remove_file(path);
  if (!removed && removed.error().code != ErrorCode::E_NOT_FOUND) return removed;
  return {};
}

// The previous revision is kept under its temporary name as a second name of
// the current file while a save runs; a save killed then leaves it so. It is
// removed before that name is written, so the write cannot reach the current
// file.
Status clear_previous_temp(const Path& prev) { return remove_if_present(platform::temp_path_for(prev)); }

Status write_previous(const Path& prev, std::string_view text) {
  TAV_TRY(clear_previous_temp(prev));
  return platform::write_atomic(prev, text);
}

// SHA-256 hex of what remains to be read from `fd`, each piece also written to
// `copy_to` when one is given; nothing when a read fails. A failed write is returned.
Result<std::optional<std::string>> hash_rest(int fd, std::optional<int> copy_to = std::nullopt) {
  platform::Sha256 sha;
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    auto chunk = fs().read(fd, kChunk);
    if (!chunk) return std::optional<std::string>{};
    sha.update(*chunk);
    if (copy_to) TAV_TRY(fs().write(*copy_to, *chunk));
    if (chunk->size() < kChunk) return std::optional<std::string>{sha.hex()};
  }
}

// Copies `from` durably to `to` (as write_atomic does) when its bytes hash to
// `checksum`, hashing while copying so that what is kept is what was
// checked. False, with `to` untouched, when they do not or cannot be read.
Result<bool> copy_if_checksum(const Path& from, const Path& to, std::string_view checksum) {
  auto source = platform::open_file(from, platform::OpenMode::read);
  if (!source) return false;
  TAV_TRY(clear_previous_temp(to));
  Path tmp = platform::temp_path_for(to);
  TAV_ASSIGN(platform::FileHandle target, platform::open_file(tmp, platform::OpenMode::write_truncate));
  // A copy that is not kept leaves no temporary file behind.
  auto discard = [&] {
    (void)target.close();
    (void)fs().remove_file(tmp);
    return false;
  };
  TAV_ASSIGN(std::optional<std::string> sum, hash_rest(source->fd(), target.fd()));
  if (sum != checksum) return discard();
  TAV_TRY(fs().sync(target.fd()));
  TAV_TRY(target.close());
  TAV_TRY(fs().rename(tmp, to));
  platform::sync_dir(to.parent_path());
  return true;
}

// The current file's checksum, worked out from a descriptor opened before
// the save lock while the new document is parsed. It speaks for a name only
// while that name still leads to the same file.
class CurrentChecksum {
 public:
  // Nothing when there is no current file to read.
  static std::unique_ptr<CurrentChecksum> start(const Path& current) {
    auto file = platform::open_file(current, platform::OpenMode::read);
    if (!file) return nullptr;
    return std::unique_ptr<CurrentChecksum>(new CurrentChecksum(std::move(*file)));
  }

  // The checksum of the file named `name`; nothing when that is another file
  // or the bytes could not be read. Asked once.
  Result<std::optional<std::string>> of(const Path& name) {
    TAV_ASSIGN(std::optional<std::string> sum, sum_.get());
    TAV_ASSIGN(bool same, fs().same_file(file_.fd(), name));
    if (!same) return std::optional<std::string>{};
    return sum;
  }

 private:
  explicit CurrentChecksum(platform::FileHandle file)
      : file_(std::move(file)), sum_(std::async(std::launch::async, [fd = file_.fd()] { return hash_rest(fd); })) {}

  platform::FileHandle file_;
  // Declared after the file, which is closed only once the hash has stopped.
  std::future<Result<std::optional<std::string>>> sum_;
};

// Makes the current file `from`, last stored as `checksum`, the previous
// revision `to`, durably and without copying its bytes: `to` becomes a second
// name of the same file (which the rename of the new current copy then leaves
// as its only name), vouched for by `hashed` once `work` is done. On a file
// system without hard links the bytes are copied instead. False, with `to`
// untouched, when the file no longer hashes to `checksum`.
template <class Work>
Result<bool> keep_as_previous(const Path& from, const Path& to, std::string_view checksum, CurrentChecksum& hashed,
                              Work&& work) {
  Path tmp = platform::temp_path_for(to);
  TAV_TRY(clear_previous_temp(to));
  if (!fs().link(from, tmp)) {
    TAV_TRY(work());
    return copy_if_checksum(from, to, checksum);
  }
  Status done = work();
  auto sum = hashed.of(tmp);
  if (!done || !sum || *sum != checksum) {
    (void)fs().remove_file(tmp);
    if (!done) return fail(std::move(done.error()));
    return false;
  }
  TAV_TRY(fs().rename(tmp, to));
  platform::sync_dir(to.parent_path());
  return true;
}

// A new document written and flushed into an unnamed file of the lesson's
// folder while the caller parses and checks it, outside the save lock. The
// file gets a name only once the document has been checked, so bad input
// leaves nothing on disk, and a crash leaves nothing behind.
class EarlyCopy {
 public:
  // Nothing where the folder does not exist yet or has no unnamed files.
  static std::unique_ptr<EarlyCopy> start(const Path& dir, std::string_view bytes) {
    auto fd = fs().open_unnamed(dir);
    if (!fd) return nullptr;
    return std::unique_ptr<EarlyCopy>(new EarlyCopy(*fd, bytes));
  }

  // Waits for the bytes to be on stable storage and names the file `to`,
  // replacing a leftover of that name.
  Status name_as(const Path& to) {
    TAV_TRY(written_.get());
    TAV_TRY(remove_if_present(to));
    TAV_TRY(fs().link_unnamed(file_.fd(), to));
    return file_.close();
  }

 private:
  EarlyCopy(int fd, std::string_view bytes)
      : file_(fd), written_(std::async(std::launch::async, [fd, bytes]() -> Status {
          TAV_TRY(fs().write(fd, bytes));
          return fs().sync(fd);
        })) {}

  platform::FileHandle file_;
  // Declared after the file: a copy dropped unnamed waits for its writer
  // before the file is closed.
  std::future<Status> written_;
};

std::int64_t updated_at_ms(FastValue doc) {
  std::int64_t v;
  auto found = member(doc, "updatedAtMs");
  return found && found->get_int64().get(v) == simdjson::SUCCESS ? v : 0;
}

std::uint64_t array_size(std::optional<FastValue> value) {
  simdjson::dom::array items;
  return value && value->get_array().get(items) == simdjson::SUCCESS ? items.size() : 0;
}

}  // namespace

std::string serialize(const Json& doc) { return doc.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::uint64_t page_count(FastValue doc) {
  auto pages = member(doc, "pages");
  if (!pages || !pages->is_array()) return 1;
  return std::max<std::uint64_t>(1, array_size(pages));
}

std::uint64_t stroke_count(FastValue doc) {
  std::uint64_t count = 0;
  simdjson::dom::array pages;
  if (auto v = member(doc, "pages"); v && v->get_array().get(pages) == simdjson::SUCCESS)
    for (FastValue page : pages) count += array_size(member(page, "strokes"));
  if (auto board = member(doc, "infiniteBoard")) count += array_size(member(*board, "strokes"));
  return count;
}

bool is_good_copy(FastValue doc, std::string_view id, std::optional<std::string_view> source) {
  if (text_of(member(doc, "id")) != id) return false;
  auto version = migrate::detect_version(doc);
  if (!version) return false;
  if (*version == 2) return migrate::validate_v2(doc, source).has_value();
  if (*version == 1) {
    auto pages = member(doc, "pages");
    return pages && pages->is_array();
  }
  return false;
}

Result<std::string> save_lesson(const Path& data_dir, std::string_view id, ParseInput json, FastJson* parsed) {
  std::string_view json_bytes = json.text();
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  if (json_bytes.size() > kMaxLessonBytes)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Sổ vượt 64 MB"));
  // The new document is written and hashed, and the current one hashed,
  // while the new one is parsed and checked.
  Path current = dir / kCurrent;
  auto early = EarlyCopy::start(dir, json_bytes);
  auto current_sum = CurrentChecksum::start(current);
  auto hashed = std::async(std::launch::async, [json_bytes] { return platform::sha256_hex(json_bytes); });
  FastJson local;
  FastJson& doc = parsed ? *parsed : local;
  if (!doc.parse(json)) return fail(AppError::input("JSON sổ không hợp lệ"));
  TAV_TRY(migrate::validate_v2(doc.root(), json_bytes));
  if (text_of(member(doc.root(), "id")) != id)
    return fail(AppError{ErrorCode::E_ID, "Mã sổ trong JSON không khớp", false, {}});

  TAV_ASSIGN(auto checked, take_save_lock());
  TAV_TRY(fs().create_dirs(dir));
  Path tmp = dir / kTmp;
  auto write_new = [&] { return early ? early->name_as(tmp) : platform::write_file_synced(tmp, json_bytes); };
  // Only a good current copy becomes the previous revision; a damaged one
  // must not push the older good revision out. A copy this process stored
  // is recognised by its checksum; any other is parsed and checked (in the
  // caller's parser, which then gets its document back).
  auto known = checked->find(id);
  bool kept = false;
  if (current_sum && is_file(current) && known != checked->end()) {
    TAV_ASSIGN(kept, keep_as_previous(current, dir / kPrev, known->second, *current_sum, write_new));
  } else {
    TAV_TRY(write_new());
  }
  if (!kept && is_file(current)) {
    auto text = good_text_at(current, id, doc);
    if (text) TAV_TRY(write_previous(dir / kPrev, *text));
    if (parsed) doc.parse(json);
  }
  TAV_TRY(fs().rename(tmp, current));
  platform::sync_dir(dir);
  std::string checksum = hashed.get();
  checked->insert_or_assign(std::string(id), checksum);
  return checksum;
}

Result<LoadedLesson> load_lesson(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  Path current = dir / kCurrent, tmp = dir / kTmp, prev = dir / kPrev;
  auto damaged = [&] { return damaged_file().with_bool("hasPrev", is_file(prev)); };
  std::string text;
  std::optional<std::string> from;
  // A failed look-up is not "missing": recovery would overwrite the file.
  TAV_ASSIGN(bool has_current, file_present(current));
  if (has_current) {
    // A read that fails is an I/O error to retry, not damage: the file may
    // be good, and a damaged one is set aside when the previous is restored.
    TAV_ASSIGN(text, platform::read_file(current));
  } else {
    TAV_ASSIGN(std::optional<std::string> copy, recovery_copy(tmp, id));
    if (copy) {
      from = "tmp";
    } else {
      TAV_ASSIGN(copy, recovery_copy(prev, id));
      if (copy) from = "prev";
    }
    if (!copy) return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Không tìm thấy sổ"));
    text = std::move(*copy);
  }

  // The read-only view serves every document within its number range; the
  // editable DOM reads the others. Neither reads nesting beyond the bound.
  FastJson fast;
  std::optional<Json> editable;
  if (!fast.parse(text)) {
    auto parsed = parse_json(text);
    if (!parsed) return fail(damaged());
    editable = std::move(*parsed);
  }
  TAV_ASSIGN(std::uint64_t version,
             editable ? migrate::detect_version(*editable) : migrate::detect_version(fast.root()));
  TAV_TRY(migrate::ensure_supported(version));

  if (version == 1) {
    Json doc = editable ? std::move(*editable) : to_json(fast.root());
    Path backup = dir / kV1Backup;
    if (!is_file(backup)) TAV_TRY(platform::write_atomic(backup, serialize(doc)));
    DirSink sink(dir);
    TAV_ASSIGN(migrate::Migration m, migrate::migrate_v1_to_v2(doc, sink));
    return LoadedLesson{1, serialize(m.document), std::move(m.students), from, m.dropped, true};
  }

  std::string out = editable ? serialize(*editable) : canonical_text(fast.root(), text.size());
  if (from == "tmp") {
    TAV_TRY(fs().rename(tmp, current));
    platform::sync_dir(dir);
  } else if (from == "prev") {
    TAV_TRY(platform::write_atomic(current, out));
  }
  return LoadedLesson{std::nullopt, std::move(out), {}, from, 0, false};
}

Result<std::string> restore_prev(const Path& data_dir, std::string_view id) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  TAV_ASSIGN(auto lock, take_save_lock());
  Path current = dir / kCurrent, prev = dir / kPrev;
  if (!is_file(prev))
    return fail(AppError::make(ErrorCode::E_NOT_FOUND, "Chưa có bản lưu trước để khôi phục"));

  AppError unusable = AppError::corrupt("Bản dự phòng cũng không dùng được");
  TAV_ASSIGN(std::string text, platform::read_file(prev));
  FastJson previous(text);
  if (!previous.ok()) return fail(unusable);
  TAV_ASSIGN(std::uint64_t version, migrate::detect_version(previous.root()));
  TAV_TRY(migrate::ensure_supported(version));
  if (!is_good_copy(previous.root(), id, text)) return fail(unusable);
  std::string restored = canonical_text(previous.root(), text.size());

  // The displaced current copy is kept: a good one as the previous revision
  // (the two swap), a bad one aside as lesson.corrupt.json.
  // A current file that cannot even be looked up must not be overwritten.
  TAV_ASSIGN(bool has_current, file_present(current));
  if (has_current) {
    if (auto text = good_text_at(current, id))
      TAV_TRY(write_previous(prev, *text));
    else
      TAV_TRY(fs().rename(current, dir / kCorrupt));
  }
  TAV_TRY(platform::write_atomic(current, restored));
  return restored;
}

std::optional<SaveRevisionInfo> revision_info(const Path& path, std::string_view id) {
  auto text = platform::read_file(path);
  if (!text) return std::nullopt;
  FastJson doc(*text);
  if (!doc.ok() || !is_good_copy(doc.root(), id, *text)) return std::nullopt;
  return SaveRevisionInfo{updated_at_ms(doc.root()), page_count(doc.root()), stroke_count(doc.root()),
                          text->size(), platform::sha256_hex(*text)};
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
