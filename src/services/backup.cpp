#include "services/backup.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "json.h"
#include "platform/crypto.h"
#include "services/assets.h"
#include "services/library.h"
#include "services/migrate.h"
#include "services/state.h"
#include "services/storage.h"
#include "services/text.h"

namespace tav::backup {
namespace {

using platform::Path;
using Json = nlohmann::json;

constexpr std::string_view kFormat = "tavellabackup";
constexpr std::size_t kReadChunk = 64 * 1024;

using IdSet = std::set<std::string, std::less<>>;

AppError bad_path() { return AppError::input("Gói sao lưu chứa đường dẫn không hợp lệ"); }
AppError too_large() {
  return AppError::make(ErrorCode::E_TOO_LARGE, "Tệp trong gói sao lưu quá lớn");
}
AppError checksum_mismatch() {
  return AppError::corrupt("Gói sao lưu bị sửa hoặc hỏng (SHA-256 không khớp)");
}

// --- Export -----------------------------------------------------------------

struct ManifestFile {
  std::string path;
  std::string sha256;
  std::uint64_t bytes;
};

std::string pretty(const OJson& j) {
  return j.dump(2, ' ', false, OJson::error_handler_t::replace);
}

// One entry appended to the archive and its line in the manifest.
Status add_file(platform::ZipWriter& zip, std::vector<ManifestFile>& manifest,
                const std::string& name, std::string bytes) {
  manifest.push_back({name, platform::sha256_hex(bytes), bytes.size()});
  return zip.add_bytes(name, std::move(bytes));
}

// SHA-256 and size of a file read in chunks.
Result<std::pair<std::string, std::uint64_t>> hash_file(const Path& path) {
  TAV_ASSIGN(platform::FileHandle file, platform::open_file(path, platform::OpenMode::read));
  platform::Sha256 sha;
  std::uint64_t size = 0;
  for (;;) {
    TAV_ASSIGN(std::string piece, platform::fs().read(file.fd(), kReadChunk));
    if (piece.empty()) break;
    size += piece.size();
    sha.update(piece);
  }
  return std::pair{sha.hex(), size};
}

// The asset files of a lesson folder that carry a stored asset's name;
// temporary and stray files are left out.
std::vector<std::string> asset_names(const Path& dir) {
  std::vector<std::string> out;
  auto names = platform::fs().list_dir(dir / "assets");
  if (!names) return out;
  for (const std::string& name : *names) {
    auto dot = name.find('.');
    if (dot == std::string::npos) continue;
    if (assets::validate_hash(std::string_view(name).substr(0, dot)) &&
        assets::validate_ext(std::string_view(name).substr(dot + 1)))
      out.push_back(name);
  }
  return out;
}

// Adds one lesson's document and assets; false when the lesson cannot be opened.
Result<bool> add_lesson(IndexDb& db, const Path& data_dir, const LessonMeta& meta,
                        std::int64_t now, platform::ZipWriter& zip,
                        std::vector<ManifestFile>& manifest, ExportSummary& summary) {
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, meta.id));
  auto loaded = library::open(db, data_dir, meta.id, now);
  if (!loaded) return false;
  std::string prefix = "lessons/" + meta.id + "/";
  std::uint64_t text_bytes = loaded->json.size();
  TAV_TRY(add_file(zip, manifest, prefix + "lesson.json", std::move(loaded->json)));
  for (const std::string& name : asset_names(dir)) {
    Path file = dir / "assets" / name;
    TAV_ASSIGN(auto hashed, hash_file(file));
    std::string entry = prefix + "assets/" + name;
    manifest.push_back({entry, hashed.first, hashed.second});
    TAV_TRY(zip.add_file(entry, file));
    summary.assets += 1;
    summary.bytes += hashed.second;
  }
  summary.bytes += text_bytes;
  return true;
}

OJson manifest_json(const std::vector<ManifestFile>& files, std::int64_t now) {
  OJson m = OJson::object();
  m["format"] = kFormat;
  m["version"] = 1;
  m["createdAtMs"] = now;
  m["appVersion"] = kVersion;
  OJson list = OJson::array();
  for (const auto& f : files) {
    OJson item = OJson::object();
    item["path"] = f.path;
    item["sha256"] = f.sha256;
    item["bytes"] = f.bytes;
    list.push_back(std::move(item));
  }
  m["files"] = std::move(list);
  return m;
}

// --- Restore: reading -------------------------------------------------------

// A relative path without an empty, "." or ".." component.
bool safe_relative(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

template <class T>
std::optional<T> field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return std::nullopt;
  } else if constexpr (std::is_unsigned_v<T>) {
    if (!it->is_number_unsigned()) return std::nullopt;
  } else {
    if (!it->is_number_integer()) return std::nullopt;
  }
  return it->get<T>();
}

// A member that is absent or null gives an empty optional inside; any other
// type gives nothing.
template <class T>
std::optional<std::optional<T>> nullable(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<T>();
  auto v = field<T>(obj, key);
  if (!v) return std::nullopt;
  return std::optional<T>(std::move(*v));
}

struct Manifest {
  std::string format;
  std::uint64_t version = 0;
  std::map<std::string, std::string, std::less<>> files;  // path -> sha256
};

std::optional<Manifest> parse_manifest(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto format = field<std::string>(j, "format");
  auto version = field<std::uint64_t>(j, "version");
  auto created = field<std::int64_t>(j, "createdAtMs");
  auto app = field<std::string>(j, "appVersion");
  auto files = j.find("files");
  if (!format || !version || *version > 0xFFFFFFFFu || !created || !app || files == j.end() ||
      !files->is_array())
    return std::nullopt;
  Manifest m{*format, *version, {}};
  for (const Json& f : *files) {
    if (!f.is_object()) return std::nullopt;
    auto path = field<std::string>(f, "path");
    auto sha = field<std::string>(f, "sha256");
    auto bytes = field<std::uint64_t>(f, "bytes");
    if (!path || !sha || !bytes) return std::nullopt;
    m.files.insert_or_assign(*path, *sha);
  }
  return m;
}

std::optional<Folder> parse_folder(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto id = field<std::string>(j, "id");
  auto parent = nullable<std::string>(j, "parentId");
  auto name = field<std::string>(j, "name");
  auto depth = field<std::int64_t>(j, "depth");
  auto color = nullable<std::string>(j, "colorToken");
  auto order = field<std::int64_t>(j, "sortOrder");
  auto updated = field<std::int64_t>(j, "updatedAtMs");
  if (!id || !parent || !name || !depth || !color || !order || !updated) return std::nullopt;
  return Folder{*id, *parent, *name, *depth, *color, *order, *updated};
}

std::optional<LessonMeta> parse_lesson_record(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  LessonMeta m;
  auto id = field<std::string>(j, "id");
  auto folder = nullable<std::string>(j, "folderId");
  auto title = field<std::string>(j, "title");
  auto mode = field<std::string>(j, "boardMode");
  auto paper = field<std::string>(j, "paperPreset");
  auto pages = field<std::int64_t>(j, "pageCount");
  auto strokes = field<std::int64_t>(j, "strokeCount");
  auto asset_bytes = field<std::int64_t>(j, "assetBytes");
  auto checksum = field<std::string>(j, "checksumSha256");
  auto pinned = field<bool>(j, "isPinned");
  auto trashed = field<bool>(j, "isTrashed");
  auto trashed_at = nullable<std::int64_t>(j, "trashedAtMs");
  auto purge_after = nullable<std::int64_t>(j, "purgeAfterMs");
  auto created = field<std::int64_t>(j, "createdAtMs");
  auto updated = field<std::int64_t>(j, "updatedAtMs");
  if (!id || !folder || !title || !mode || !paper || !pages || !strokes || !asset_bytes ||
      !checksum || !pinned || !trashed || !trashed_at || !purge_after || !created || !updated)
    return std::nullopt;
  return LessonMeta{*id,     *folder, *title,    *mode,       *paper,       *pages,
                    *strokes, *asset_bytes, *checksum, *pinned, *trashed, *trashed_at,
                    *purge_after, *created, *updated};
}

// {folders, lessons}; nothing when a record does not have the expected shape.
std::optional<Verified> parse_index(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto folders = j.find("folders");
  auto lessons = j.find("lessons");
  if (folders == j.end() || lessons == j.end() || !folders->is_array() || !lessons->is_array())
    return std::nullopt;
  Verified v;
  for (const Json& f : *folders) {
    auto folder = parse_folder(f);
    if (!folder) return std::nullopt;
    v.folders.push_back(std::move(*folder));
  }
  for (const Json& l : *lessons) {
    auto record = parse_lesson_record(l);
    if (!record) return std::nullopt;
    v.lesson_records.push_back(std::move(*record));
  }
  return v;
}

// Reads a package entry whole after checking its declared size.
class Package {
 public:
  explicit Package(const platform::ZipReader& zip) : zip_(zip) {}

  void declare(const std::string& name, std::uint64_t size) { declared_[name] = size; }

  Result<std::string> read(std::string_view name, std::uint64_t limit) const {
    TAV_TRY(check_declared(name, limit));
    return zip_.read(name, limit, too_large());
  }

  Result<std::string> hash(std::string_view name) const {
    platform::Sha256 sha;
    TAV_TRY(stream(name, kMaxAssetBytes, [&sha](std::string_view piece) -> Status {
      sha.update(piece);
      return {};
    }));
    return sha.hex();
  }

  Status stream(std::string_view name, std::uint64_t limit,
                const platform::ZipReader::Sink& sink) const {
    TAV_TRY(check_declared(name, limit));
    return zip_.stream(name, limit, too_large(), sink);
  }

 private:
  Status check_declared(std::string_view name, std::uint64_t limit) const {
    auto it = declared_.find(name);
    if (it != declared_.end() && it->second > limit) return fail(too_large());
    return {};
  }

  const platform::ZipReader& zip_;
  std::map<std::string, std::uint64_t, std::less<>> declared_;
};

// Steps 2–3: entry count, safe names, classification, declared total.
Result<std::vector<std::string>> scan_entries(const platform::ZipReader& zip, Package& package) {
  if (zip.entry_count() > kMaxEntries)
    return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Gói sao lưu có quá nhiều tệp"));
  TAV_ASSIGN(auto entries, zip.entries());
  std::vector<std::string> names;
  std::uint64_t total = 0;
  for (auto& e : entries) {
    if (e.name.ends_with('/')) continue;
    if (!safe_relative(e.name)) return fail(bad_path());
    TAV_TRY(classify(e.name));
    total += e.size;
    if (total > kMaxTotalBytes || e.size > kMaxTotalBytes)
      return fail(AppError::make(ErrorCode::E_TOO_LARGE, "Gói sao lưu vượt 2 GB khi giải nén"));
    package.declare(e.name, e.size);
    names.push_back(std::move(e.name));
  }
  return names;
}

Result<Manifest> read_manifest(const Package& package) {
  TAV_ASSIGN(std::string text, package.read("manifest.json", kMaxManifestBytes));
  auto parsed = parse_json(text);
  std::optional<Manifest> manifest;
  if (parsed) manifest = parse_manifest(*parsed);
  if (!manifest) return fail(AppError::corrupt("manifest.json hỏng"));
  if (manifest->format != kFormat)
    return fail(AppError::input("Tệp không phải gói sao lưu Tavella"));
  if (manifest->version > 1)
    return fail(AppError::make(ErrorCode::E_VERSION, "Gói sao lưu từ phiên bản mới hơn"));
  return std::move(*manifest);
}

// A lesson entry's document: JSON, a valid version-2 document, carrying the
// id of its path.
Result<Json> parse_lesson(const std::string& text, std::string_view id) {
  auto doc = parse_json(text);
  FastJson view(text);
  if (!doc || !view.ok()) return fail(AppError::corrupt("Sổ trong gói hỏng"));
  TAV_TRY(migrate::validate_v2(view.root(), text));
  auto it = doc->find("id");
  if (it == doc->end() || !it->is_string() || it->get_ref<const std::string&>() != id)
    return fail(AppError::corrupt("Mã sổ trong gói không khớp đường dẫn"));
  return std::move(*doc);
}

Result<Verified> verify_package(const platform::ZipReader& zip, Package& package) {
  TAV_ASSIGN(std::vector<std::string> names, scan_entries(zip, package));
  TAV_ASSIGN(Manifest manifest, read_manifest(package));
  IdSet seen;
  std::optional<Verified> index;
  std::vector<Verified::Lesson> lessons;
  std::map<std::string, std::vector<Verified::Asset>> assets_of;
  for (const std::string& name : names) {
    TAV_ASSIGN(EntryClass entry, classify(name));
    if (entry.kind == EntryClass::manifest) continue;
    auto listed = manifest.files.find(name);
    if (listed == manifest.files.end())
      return fail(AppError::corrupt("Tệp trong gói không có trong manifest"));
    // Documents are read whole once and hashed from memory; assets are
    // streamed through the hash.
    bool document = entry.kind == EntryClass::index || entry.kind == EntryClass::lesson;
    std::string text;
    std::string sha;
    if (document) {
      TAV_ASSIGN(text, package.read(name, kMaxDocumentBytes));
      sha = platform::sha256_hex(text);
    } else {
      TAV_ASSIGN(sha, package.hash(name));
    }
    if (sha != listed->second) return fail(checksum_mismatch());
    seen.insert(name);
    switch (entry.kind) {
      case EntryClass::index: {
        auto parsed = parse_json(text);
        if (parsed) index = parse_index(*parsed);
        if (!index) return fail(AppError::corrupt("index.json hỏng"));
        break;
      }
      case EntryClass::lesson:
        TAV_TRY(parse_lesson(text, entry.id));
        lessons.push_back({entry.id, {}});
        break;
      case EntryClass::asset:
        if (entry.hash != sha) return fail(AppError::corrupt("Tên tài nguyên không khớp nội dung"));
        assets_of[entry.id].push_back({name, entry.hash, entry.ext});
        break;
      case EntryClass::manifest:
        break;
    }
  }
  for (const auto& [path, sha] : manifest.files)
    if (!seen.contains(path))
      return fail(AppError::corrupt("Gói sao lưu thiếu tệp so với manifest"));
  if (!index) return fail(AppError::corrupt("Gói sao lưu thiếu index.json"));
  for (auto& lesson : lessons) lesson.assets = std::move(assets_of[lesson.id]);
  index->lessons = std::move(lessons);
  return std::move(*index);
}

// --- Restore: writing -------------------------------------------------------

// The package id when it is free, else the first free <id…110>_r<n>.
Result<std::pair<std::string, bool>> target_id(IndexDb& db, const Path& data_dir,
                                               const std::string& id) {
  auto taken = [&](const std::string& candidate) -> Result<bool> {
    TAV_ASSIGN(auto row, db.get_lesson(candidate));
    TAV_ASSIGN(Path dir, lesson_dir(data_dir, candidate));
    return row.has_value() || platform::exists(dir);
  };
  TAV_ASSIGN(bool used, taken(id));
  if (!used) return std::pair{id, false};
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = id.substr(0, 110) + "_r" + std::to_string(n);
    TAV_ASSIGN(bool also_used, taken(candidate));
    if (!also_used) return std::pair{candidate, true};
  }
}

// Creates the package's folders missing from the library, parents first;
// returns the ids of every folder the library now has.
Result<IdSet> restore_folders(IndexDb& db, const std::vector<Folder>& records, std::int64_t now,
                              RestoreSummary& summary) {
  TAV_ASSIGN(std::vector<Folder> existing, db.list_folders());
  IdSet ids;
  for (const auto& f : existing) ids.insert(f.id);
  std::vector<const Folder*> order;
  for (const auto& f : records) order.push_back(&f);
  std::stable_sort(order.begin(), order.end(),
                   [](const Folder* a, const Folder* b) { return a->depth < b->depth; });
  for (const Folder* f : order) {
    if (ids.contains(f->id)) continue;
    TAV_TRY(db.create_folder(f->id, f->parent_id, f->name, now));
    ids.insert(f->id);
    summary.folders_restored += 1;
  }
  return ids;
}

// A lesson's assets written into its folder: each entry is streamed into a
// temporary file beside its final name and hashed on the way (the package is
// read a second time, so it must still hold what phase 1 verified); then the
// files are flushed one after the other, renamed, and the folder flushed
// once. An asset already stored under its name is kept as it is.
class AssetWriter {
 public:
  explicit AssetWriter(const Path& dir) : dir_(dir) {}

  Status add(const Package& package, const Verified::Asset& asset) {
    std::string ext = assets::ascii_lower(asset.ext);
    TAV_ASSIGN(Path final_path, assets::asset_path(dir_, asset.hash, ext));
    if (std::ranges::any_of(pending_, [&](const Pending& p) { return p.final_path == final_path; }))
      return {};
    TAV_ASSIGN(auto existing, platform::fs().stat(final_path));
    if (existing && !existing->is_dir) return {};
    if (pending_.size() == kBatch) TAV_TRY(commit());
    TAV_TRY(platform::fs().create_dirs(dir_ / "assets"));
    Path tmp = platform::temp_path_for(final_path);
    TAV_ASSIGN(platform::FileHandle file, platform::open_file(tmp, platform::OpenMode::write_truncate));
    platform::Sha256 sha;
    buffer_.clear();
    auto flush = [&]() -> Status {
      TAV_TRY(platform::fs().write(file.fd(), buffer_));
      buffer_.clear();
      return {};
    };
    TAV_TRY(package.stream(asset.entry, kMaxAssetBytes, [&](std::string_view piece) -> Status {
      sha.update(piece);
      buffer_ += piece;
      return buffer_.size() >= kWriteBytes ? flush() : Status{};
    }));
    TAV_TRY(flush());
    if (sha.hex() != asset.hash) return fail(checksum_mismatch());
    pending_.push_back({std::move(file), std::move(tmp), std::move(final_path)});
    return {};
  }

  // Makes every added asset durable under its final name.
  Status commit() {
    for (Pending& p : pending_) {
      TAV_TRY(platform::fs().sync(p.file.fd()));
      TAV_TRY(p.file.close());
    }
    for (const Pending& p : pending_) TAV_TRY(platform::fs().rename(p.tmp, p.final_path));
    if (!pending_.empty()) platform::sync_dir(dir_ / "assets");
    pending_.clear();
    return {};
  }

 private:
  // Files kept open before a commit, and the size of each write.
  static constexpr std::size_t kBatch = 64;
  static constexpr std::size_t kWriteBytes = 1 << 20;

  struct Pending {
    platform::FileHandle file;
    Path tmp;
    Path final_path;
  };

  Path dir_;
  std::vector<Pending> pending_;
  std::string buffer_;
};

Status restore_lesson(IndexDb& db, const Path& data_dir, const Package& package,
                      const Verified& verified, const Verified::Lesson& lesson,
                      const IdSet& folders, std::int64_t now, RestoreSummary& summary) {
  std::string prefix = "lessons/" + lesson.id + "/";
  TAV_ASSIGN(std::string text, package.read(prefix + "lesson.json", kMaxDocumentBytes));
  TAV_ASSIGN(Json doc, parse_lesson(text, lesson.id));
  TAV_ASSIGN(auto target, target_id(db, data_dir, lesson.id));
  const std::string& id = target.first;
  if (target.second) {
    doc["id"] = id;
    summary.lessons_renamed += 1;
  }
  TAV_ASSIGN(Path dir, lesson_dir(data_dir, id));
  AssetWriter writer(dir);
  for (const Verified::Asset& asset : lesson.assets) {
    TAV_TRY(writer.add(package, asset));
    summary.assets_restored += 1;
  }
  TAV_TRY(writer.commit());
  text = storage::serialize(doc);
  FastJson saved;
  TAV_ASSIGN(std::string checksum, storage::save_lesson(data_dir, id, text, &saved));

  const LessonMeta* record = nullptr;
  for (const auto& r : verified.lesson_records)
    if (r.id == lesson.id) {
      record = &r;
      break;
    }
  std::optional<std::string> folder;
  if (record && record->folder_id && folders.contains(*record->folder_id))
    folder = record->folder_id;
  LessonMeta meta = library::meta_from_doc(saved.root(), id, folder, checksum, assets::total_bytes(dir),
                                           std::nullopt, now);
  if (record) {
    meta.is_pinned = record->is_pinned;
    meta.created_at_ms = record->created_at_ms;
  }
  TAV_TRY(db.upsert_lesson(meta, library::text_preview(saved.root())));
  summary.lessons_restored += 1;
  return {};
}

}  // namespace

OJson to_json(const ExportSummary& s) {
  OJson j = OJson::object();
  j["skipped"] = s.skipped;
  j["lessons"] = s.lessons;
  j["folders"] = s.folders;
  j["assets"] = s.assets;
  j["bytes"] = s.bytes;
  return j;
}

OJson to_json(const RestoreSummary& s) {
  OJson j = OJson::object();
  j["lessonsRestored"] = s.lessons_restored;
  j["lessonsRenamed"] = s.lessons_renamed;
  j["foldersRestored"] = s.folders_restored;
  j["assetsRestored"] = s.assets_restored;
  return j;
}

Result<EntryClass> classify(std::string_view name) {
  auto invalid = [&] { return fail(bad_path().with_str("entry", text::cut_chars(name, 60))); };
  if (name.find('\\') != std::string_view::npos || name.starts_with('/') ||
      name.find("..") != std::string_view::npos || name.find(':') != std::string_view::npos)
    return invalid();
  if (name == "manifest.json") return EntryClass{EntryClass::manifest, {}, {}, {}};
  if (name == "index.json") return EntryClass{EntryClass::index, {}, {}, {}};
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = name.find('/', start);
    parts.push_back(name.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.size() == 3 && parts[0] == "lessons" && parts[2] == "lesson.json" &&
      validate_id(parts[1]))
    return EntryClass{EntryClass::lesson, std::string(parts[1]), {}, {}};
  if (parts.size() == 4 && parts[0] == "lessons" && parts[2] == "assets" && validate_id(parts[1])) {
    std::string_view file = parts[3];
    auto dot = file.find('.');
    if (dot != std::string_view::npos && assets::validate_hash(file.substr(0, dot)) &&
        assets::validate_ext(file.substr(dot + 1)))
      return EntryClass{EntryClass::asset, std::string(parts[1]), std::string(file.substr(0, dot)),
                        std::string(file.substr(dot + 1))};
  }
  return invalid();
}

Result<ExportSummary> export_library(IndexDb& db, const Path& data_dir, const Path& dest,
                                     std::int64_t now) {
  TAV_ASSIGN(std::vector<Folder> folders, db.list_folders());
  TAV_ASSIGN(std::vector<LessonMeta> lessons, db.list_lessons(std::nullopt));
  Path tmp = dest;
  tmp.replace_extension("tavellabackup.tmp");
  TAV_ASSIGN(platform::ZipWriter zip, platform::ZipWriter::create(tmp));

  ExportSummary summary;
  std::vector<ManifestFile> manifest;
  OJson records = OJson::array();
  for (const LessonMeta& meta : lessons) {
    TAV_ASSIGN(bool added, add_lesson(db, data_dir, meta, now, zip, manifest, summary));
    if (!added) {
      summary.skipped.push_back(meta.id);
      continue;
    }
    summary.lessons += 1;
    records.push_back(meta);
  }
  OJson index = OJson::object();
  index["folders"] = folders;
  index["lessons"] = std::move(records);
  summary.folders = folders.size();
  TAV_TRY(add_file(zip, manifest, "index.json", pretty(index)));
  TAV_TRY(zip.add_bytes("manifest.json", pretty(manifest_json(manifest, now))));
  TAV_TRY(zip.finish());
  TAV_TRY(platform::fs().rename(tmp, dest));
  platform::sync_dir(dest.parent_path());
  return summary;
}

Result<Verified> verify(const platform::ZipReader& zip) {
  Package package(zip);
  return verify_package(zip, package);
}

Result<RestoreSummary> restore(IndexDb& db, const Path& data_dir, const Path& package_path,
                               std::int64_t now) {
  TAV_ASSIGN(platform::ZipReader zip, platform::ZipReader::open(package_path));
  Package package(zip);
  TAV_ASSIGN(Verified verified, verify_package(zip, package));
  RestoreSummary summary;
  TAV_ASSIGN(IdSet folders, restore_folders(db, verified.folders, now, summary));
  for (const auto& lesson : verified.lessons)
    TAV_TRY(restore_lesson(db, data_dir, package, verified, lesson, folders, now, summary));
  return summary;
}

}  // namespace tav::backup
