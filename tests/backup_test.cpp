// Backup packages: the exact layout of an export, restore into a new and
// into the same library, and hostile packages refused before anything changes.
#include "services/backup.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <functional>

#include "lesson_docs.h"
#include "platform/crypto.h"
#include "services/assets.h"
#include "services/library.h"
#include "services/state.h"

namespace tav {
namespace {

using backup::OJson;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Fixed clock value passed as "now" to every save, export and restore, so timestamps written into
// packages are predictable and can be compared exactly.
constexpr std::int64_t kNow = 1'750'000'000'000;

// Fixture giving each test a temporary directory with a data folder and an index database, plus
// helpers that save lessons, add assets and export, each failing the test on an error.
class Backup : public ::testing::Test {
 protected:
  // Replaces the in-memory database built by the member initializer with one stored at
  // data_/index.sqlite, so the library under test lives on disk beside its lessons.
  void SetUp() override { db_ = std::move(*open_db(data_)); }

  static Result<IndexDb> open_db(const fs::path& dir) { return IndexDb::open(dir / "index.sqlite"); }

  // Saves a lesson document built by lesson_doc under data/lessons/<id>, optionally into a folder
  // and with a chosen timestamp, so tests can set the order lessons are listed in.
  void save(IndexDb& db, const fs::path& data, const std::string& id, const std::string& title,
            std::optional<std::string> folder = std::nullopt, std::int64_t now = kNow) {
    auto r = library::save(db, data, id, lesson_doc(id, title), folder, now);
    ASSERT_TRUE(r) << r.error().text();
  }
  // Stores bytes as an asset of lesson `id` with the given extension and returns its reference,
  // whose hash and byte count the tests use to predict entry names and sizes.
  assets::AssetRef asset(const fs::path& data, const std::string& id, const std::string& bytes,
                         const std::string& ext) {
    return *assets::put_asset(data / "lessons" / id, bytes, ext);
  }
  // EXPECT rather than ASSERT lets a failed export still return an empty summary, so the test goes
  // on to report what else it finds.
  backup::ExportSummary export_to(const fs::path& dest) {
    auto r = backup::export_library(db_, data_, dest, kNow);
    EXPECT_TRUE(r) << r.error().text();
    return r.value_or(backup::ExportSummary{});
  }

  // Declared before data_, which is built from it; members initialise in declaration order.
  TempDir tmp_;
  fs::path data_ = tmp_ / "data";
  // Holds a value only until SetUp swaps in the on-disk database.
  IndexDb db_ = std::move(*IndexDb::open_in_memory());
};

// One archive entry as read back: its name, compression method, Unix mode, modification time and
// uncompressed contents.
struct ZipEntry {
  std::string name;
  std::uint16_t method;
  std::uint32_t mode;
  std::time_t mtime;
  std::string bytes;
};

// Reads every entry in archive order; the mode is the upper 16 bits of the external attributes,
// where Unix permissions are kept, and the archive is discarded since it is only read.
std::vector<ZipEntry> entries_of(const fs::path& file) {
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr);
  std::vector<ZipEntry> out;
  // If the file would not open, za is null and the loop is skipped, returning an empty list after
  // the EXPECT above has failed.
  for (zip_int64_t i = 0; za && i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, i, 0, &st);
    zip_uint8_t opsys;
    zip_uint32_t attr;
    zip_file_get_external_attributes(za, i, 0, &opsys, &attr);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, i, 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    out.push_back({st.name, st.comp_method, attr >> 16, st.mtime, bytes});
  }
  if (za) zip_discard(za);
  return out;
}

// Local midnight on 1 January 1980, the earliest time a ZIP entry's DOS timestamp can hold; tm_mon
// and the clock fields stay zero, and tm_isdst -1 lets mktime decide daylight saving.
std::time_t local_1980() {
  std::tm tm{};
  tm.tm_year = 80;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// les_pin is the oldest but pinned, so it comes first, then les_new (kNow-1000) before les_old
// (kNow-2000); the trashed les_gone is left out, giving lessons 3.
TEST_F(Backup, ExportWritesTheLayoutManifestAndIndexExactly) {
  ASSERT_TRUE(db_.create_folder("fld_a", std::nullopt, "Hình học", kNow));
  save(db_, data_, "les_old", "Bài cũ", "fld_a", kNow - 2000);
  save(db_, data_, "les_new", "Bài mới", std::nullopt, kNow - 1000);
  save(db_, data_, "les_pin", "Ghim", std::nullopt, kNow - 3000);
  save(db_, data_, "les_gone", "Thùng rác", std::nullopt, kNow);
  ASSERT_TRUE(db_.pin_lesson("les_pin", true));
  ASSERT_TRUE(db_.trash_lesson("les_gone", kNow));
  // The extension is given as PNG, yet the expected entry name ends in .png.
  auto png = asset(data_, "les_old", "\x89PNG fake", "PNG");
  // Stray and temporary files beside the assets are not exported.
  spit(data_ / "lessons/les_old/assets/notes.txt", "x");
  spit(data_ / "lessons/les_old/assets" / (png.hash + ".png.tmp"), "partial");

  // A file already at dest must be replaced, and no .tmp beside it may survive, since the package
  // is written to dest plus .tmp and then renamed over it.
  fs::path dest = tmp_ / "out.tavellabackup";
  spit(dest, "older package");
  auto summary = export_to(dest);
  EXPECT_FALSE(fs::exists(tmp_ / "out.tavellabackup.tmp"));
  // bytes counts the exported lesson.json files and asset contents only, not index.json or
  // manifest.json; the trashed lesson and the stray files add nothing.
  EXPECT_EQ(backup::to_json(summary).dump(),
            R"({"skipped":[],"lessons":3,"folders":1,"assets":1,"bytes":)" +
                std::to_string(slurp(data_ / "lessons/les_pin/lesson.json").size() +
                               slurp(data_ / "lessons/les_new/lesson.json").size() +
                               slurp(data_ / "lessons/les_old/lesson.json").size() + png.bytes) +
                "}");

  auto entries = entries_of(dest);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "lessons/les_pin/lesson.json", "lessons/les_new/lesson.json",
                       "lessons/les_old/lesson.json",
                       "lessons/les_old/assets/" + png.hash + ".png", "index.json",
                       "manifest.json"}));
  // Every entry is deflated, stored as a plain rw-r--r-- file and dated 1980, so two exports of
  // the same library give the same bytes.
  for (const auto& e : entries) {
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
    EXPECT_EQ(e.mode, 0100644u) << e.name;
    EXPECT_EQ(e.mtime, local_1980()) << e.name;
  }
  EXPECT_EQ(entries[0].bytes, slurp(data_ / "lessons/les_pin/lesson.json"));
  EXPECT_EQ(entries[3].bytes, "\x89PNG fake");

  const std::string& manifest = entries.back().bytes;
  // The manifest is pretty-printed with two-space indents and keys in insertion order, so its
  // text, not just its value, is fixed.
  EXPECT_TRUE(manifest.starts_with("{\n  \"format\": \"tavellabackup\",\n  \"version\": 1,\n"
                                   "  \"createdAtMs\": 1750000000000,\n  \"appVersion\": \"2.0.0-beta.2\",\n"
                                   "  \"files\": [\n    {\n      \"path\": \"lessons/les_pin/lesson.json\",\n"))
      << manifest;
  auto files = OJson::parse(manifest)["files"];
  // The manifest lists every entry except itself, in archive order, each with its SHA-256 and
  // size.
  ASSERT_EQ(files.size(), entries.size() - 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i]["path"], entries[i].name);
    EXPECT_EQ(files[i]["sha256"], platform::sha256_hex(entries[i].bytes));
    EXPECT_EQ(files[i]["bytes"], entries[i].bytes.size());
  }

  // Entry 4 is index.json; folders come before lessons, and the third lesson record is les_old,
  // the only one in a folder.
  auto index = OJson::parse(entries[4].bytes);
  EXPECT_TRUE(entries[4].bytes.starts_with("{\n  \"folders\": [\n    {\n      \"id\": \"fld_a\",\n"));
  std::vector<std::string> keys;
  for (auto& [k, v] : index["lessons"][2].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "folderId", "title", "boardMode", "paperPreset", "pageCount",
                      "strokeCount", "assetBytes", "checksumSha256", "isPinned", "isTrashed",
                      "trashedAtMs", "purgeAfterMs", "createdAtMs", "updatedAtMs"}));
  EXPECT_EQ(index["lessons"][2]["folderId"], "fld_a");
  EXPECT_EQ(index["folders"][0]["name"], "Hình học");
}

TEST_F(Backup, AnEmptyLibraryExportsOnlyTheIndexAndManifest) {
  fs::path dest = tmp_ / "empty";  // no extension: the temporary file is empty.tavellabackup.tmp
  auto summary = export_to(dest);
  EXPECT_EQ(backup::to_json(summary).dump(),
            R"({"skipped":[],"lessons":0,"folders":0,"assets":0,"bytes":0})");
  // With no lessons, index.json is entry 0 and manifest.json entry 1, and the manifest still lists
  // the index.
  auto entries = entries_of(dest);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Json::parse(entries[0].bytes), Json::parse(R"({"folders":[],"lessons":[]})"));
  EXPECT_EQ(Json::parse(entries[1].bytes)["files"][0]["path"], "index.json");
  EXPECT_FALSE(fs::exists(tmp_ / "empty.tavellabackup.tmp"));
}

TEST_F(Backup, ALessonThatCannotBeOpenedIsSkipped) {
  save(db_, data_, "les_ok", "Còn");
  save(db_, data_, "les_lost", "Mất");
  // Deleting the lesson's directory leaves its index row but nothing to read, so export names its
  // id as skipped and writes no entry under its path.
  fs::remove_all(data_ / "lessons/les_lost");
  fs::path dest = tmp_ / "x.tavellabackup";
  auto summary = export_to(dest);
  EXPECT_EQ(summary.skipped, std::vector<std::string>{"les_lost"});
  EXPECT_EQ(summary.lessons, 1u);
  for (const auto& e : entries_of(dest)) EXPECT_EQ(e.name.find("les_lost"), std::string::npos);
}

TEST_F(Backup, AFailedExportLeavesTheDestinationAsItWas) {
  save(db_, data_, "les_a", "A");
  fs::path dest = tmp_ / "keep.tavellabackup";
  spit(dest, "the older package");
  testing::FaultFs faults;
  platform::ScopedFs scoped(faults);
  // The final rename fails, so the finished temporary package never replaces dest, which keeps its
  // old bytes, and the error comes back as E_IO.
  faults.fail_at(testing::FsOp::rename, 0, EIO);
  auto r = backup::export_library(db_, data_, dest, kNow);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_IO);
  EXPECT_EQ(slurp(dest), "the older package");
}

TEST_F(Backup, RestoreIntoANewLibraryBringsBackEverything) {
  ASSERT_TRUE(db_.create_folder("fld_top", std::nullopt, "Lớp 10", kNow));
  ASSERT_TRUE(db_.create_folder("fld_sub", std::string("fld_top"), "Chương 1", kNow));
  save(db_, data_, "les_a", "Đạo hàm", "fld_sub", kNow - 5000);
  save(db_, data_, "les_b", "Tích phân", std::nullopt, kNow - 4000);
  ASSERT_TRUE(db_.pin_lesson("les_b", true));
  auto pic = asset(data_, "les_a", std::string(300'000, 'q'), "jpg");
  fs::path pkg = tmp_ / "p.tavellabackup";
  export_to(pkg);

  // A separate directory with its own database, which starts without these folders or lessons, so
  // nothing needs renaming.
  fs::path other = tmp_ / "other";
  IndexDb db2 = std::move(*open_db(other));
  auto r = backup::restore(db2, other, pkg, kNow + 10);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(backup::to_json(*r).dump(),
            R"({"lessonsRestored":2,"lessonsRenamed":0,"foldersRestored":2,"assetsRestored":1})");
  EXPECT_EQ(slurp(other / "lessons/les_a/assets" / (pic.hash + ".jpg")), std::string(300'000, 'q'));
  EXPECT_EQ(Json::parse(slurp(other / "lessons/les_a/lesson.json")),
            Json::parse(slurp(data_ / "lessons/les_a/lesson.json")));
  auto a = *db2.get_lesson("les_a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->folder_id, "fld_sub");
  EXPECT_EQ(a->title, "Đạo hàm");
  // Timestamps and the asset size recorded at save time are kept, not reset to the restore time
  // kNow + 10.
  EXPECT_EQ(a->created_at_ms, kNow - 5000);
  EXPECT_EQ(a->asset_bytes, 300'000);
  auto b = *db2.get_lesson("les_b");
  EXPECT_TRUE(b->is_pinned);
  auto folders = *db2.list_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1].parent_id, "fld_top");
  // The restored lesson is searchable, and the query without diacritics matches its accented
  // title.
  EXPECT_EQ(db2.search("dao ham", 50)->size(), 1u);
}

// Every id in the package already exists here, so each restore renames both lessons with a
// numbered suffix and reuses the existing folder instead of adding one.
TEST_F(Backup, RestoringIntoTheSameLibraryMakesNumberedCopies) {
  ASSERT_TRUE(db_.create_folder("fld_a", std::nullopt, "Đại số", kNow));
  save(db_, data_, "les_a", "Một", "fld_a");
  save(db_, data_, "les_b", "Hai");
  asset(data_, "les_a", "pixels", "png");
  fs::path pkg = tmp_ / "p.tavellabackup";
  export_to(pkg);
  // Run n finds the suffixes of earlier runs taken and gets _r<n>: les_a_r1, then les_a_r2, then
  // les_a_r3.
  for (int n = 1; n <= 3; ++n) {
    auto r = backup::restore(db_, data_, pkg, kNow + n);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(backup::to_json(*r).dump(),
              R"({"lessonsRestored":2,"lessonsRenamed":2,"foldersRestored":0,"assetsRestored":1})");
    std::string suffix = "_r" + std::to_string(n);
    auto copy = *db_.get_lesson("les_a" + suffix);
    ASSERT_TRUE(copy) << suffix;
    EXPECT_EQ(copy->folder_id, "fld_a");
    // The copy's lesson.json is rewritten with its new id, not only its directory name.
    EXPECT_EQ(Json::parse(slurp(data_ / "lessons" / ("les_a" + suffix) / "lesson.json"))["id"],
              "les_a" + suffix);
    EXPECT_TRUE(db_.get_lesson("les_b" + suffix).value());
  }
  EXPECT_EQ(db_.list_folders()->size(), 1u);
  // Two originals plus three runs of two copies each gives 8 lessons, while the folder count stays
  // at 1.
  EXPECT_EQ(db_.list_lessons(std::nullopt)->size(), 8u);
}

// --- Durability of a restore ------------------------------------------------

// Passes calls on to FaultFs and keeps, in order, each flush and rename that
// succeeded, with the path a flushed descriptor was opened on; and the path
// of a flush made to fail.
class JournalFs : public testing::FaultFs {
 public:
  // Remembers the path each descriptor was opened on, so a later sync can be logged by name.
  Result<int> open(const fs::path& path, platform::OpenMode mode) override {
    auto fd = FaultFs::open(path, mode);
    if (fd) paths_[*fd] = path;
    return fd;
  }
  Result<int> open_unnamed(const fs::path& dir) override {
    auto fd = FaultFs::open_unnamed(dir);
    if (fd) paths_[*fd] = dir / "(unnamed)";
    return fd;
  }
  // Only successful flushes are logged; a failed one records its path, the latest failure winning,
  // and a descriptor never seen maps to an empty path through the map's operator[].
  Status sync(int fd) override {
    auto r = FaultFs::sync(fd);
    if (r) {
      log_.push_back("sync " + paths_[fd].string());
    } else {
      failed_sync_ = paths_[fd];
    }
    return r;
  }
  // Logged as "rename <from> <to>" only when the rename succeeds.
  Status rename(const fs::path& from, const fs::path& to) override {
    auto r = FaultFs::rename(from, to);
    if (r) log_.push_back("rename " + from.string() + " " + to.string());
    return r;
  }
  // Index of the first line equal to `line`, or npos.
  std::size_t find(const std::string& line) const {
    // Returns the first match, so a path flushed or renamed twice is found at its earliest
    // position.
    auto it = std::ranges::find(log_, line);
    return it == log_.end() ? std::string::npos : static_cast<std::size_t>(it - log_.begin());
  }

  std::vector<std::string> log_;
  std::optional<fs::path> failed_sync_;

 private:
  // A descriptor number the system reuses simply overwrites the earlier path.
  std::map<int, fs::path> paths_;
};

// Every file stored under an asset name below `data` holds the bytes of that hash.
void expect_assets_match_their_names(const fs::path& data) {
  // A restore that failed before creating the directory leaves nothing to check.
  if (!fs::exists(data)) return;
  for (const auto& e : fs::recursive_directory_iterator(data)) {
    // Only regular files directly inside an assets directory count; .tmp files are unfinished
    // writes and may hold anything.
    if (!e.is_regular_file() || e.path().parent_path().filename() != "assets" ||
        e.path().extension() == ".tmp")
      continue;
    // The hash is the name up to its first dot, so <hash>.png is compared against the SHA-256 of
    // the file's contents.
    std::string name = e.path().filename().string();
    EXPECT_EQ(platform::sha256_hex(slurp(e.path())), name.substr(0, name.find('.'))) << e.path();
  }
}

// Fixture whose package has several sizable files per lesson, so each restore writes, flushes and
// renames many times.
class BackupDurability : public Backup {
 protected:
  // A package of two lessons with three assets each.
  void SetUp() override {
    Backup::SetUp();
    // Each asset is the lesson id followed by 70,000, 140,000 or 210,000 x characters, so all six
    // differ and have distinct hashes.
    for (std::string id : {"les_a", "les_b"}) {
      save(db_, data_, id, "Bài " + id);
      for (int i = 0; i < 3; ++i)
        hashes_[id].push_back(asset(data_, id, id + std::string(70'000 * (i + 1), 'x'), "png").hash);
    }
    export_to(pkg_);
  }

  // Each restore gets its own empty in-memory database so runs never see each other's rows; only
  // the data directory varies.
  Result<backup::RestoreSummary> restore_into(const fs::path& data) {
    IndexDb db = std::move(*IndexDb::open_in_memory());
    return backup::restore(db, data, pkg_, kNow);
  }

  fs::path pkg_ = tmp_ / "p.tavellabackup";
  std::map<std::string, std::vector<std::string>> hashes_;
};

// For each lesson, each asset's .tmp is flushed and then renamed to its hash name, and the assets
// directory is flushed after those renames but before lesson.json is renamed into place.
TEST_F(BackupDurability, AssetsAreFlushedBeforeTheirNameAndTheFolderBeforeTheLesson) {
  JournalFs journal;
  platform::ScopedFs scoped(journal);
  fs::path data = tmp_ / "restored";
  ASSERT_TRUE(restore_into(data));
  for (const auto& [id, hashes] : hashes_) {
    fs::path folder = data / "lessons" / id / "assets";
    std::size_t lesson_saved = std::string::npos;
    for (std::size_t i = 0; i < journal.log_.size(); ++i)
      if (journal.log_[i].starts_with("rename ") &&
          journal.log_[i].ends_with(" " + (data / "lessons" / id / "lesson.json").string()))
        lesson_saved = i;
    ASSERT_NE(lesson_saved, std::string::npos) << id;
    // The folder's last flush before the lesson is saved.
    std::size_t folder_synced = std::string::npos;
    // Only flushes before lesson_saved count; the last such flush of the assets directory is the
    // one that must follow every asset rename.
    for (std::size_t i = 0; i < lesson_saved; ++i)
      if (journal.log_[i] == "sync " + folder.string()) folder_synced = i;
    ASSERT_NE(folder_synced, std::string::npos) << id;
    for (const std::string& hash : hashes) {
      fs::path final_path = folder / (hash + ".png");
      fs::path tmp = final_path.string() + ".tmp";
      // find returns npos when a flush is missing; npos is larger than any index, so the EXPECT_LT
      // below then fails.
      std::size_t flushed = journal.find("sync " + tmp.string());
      std::size_t renamed = journal.find("rename " + tmp.string() + " " + final_path.string());
      ASSERT_NE(renamed, std::string::npos) << final_path;
      EXPECT_LT(flushed, renamed) << final_path;
      EXPECT_LT(renamed, folder_synced) << final_path;
    }
  }
}

TEST_F(BackupDurability, AFailedWriteFlushOrRenameFailsTheRestoreAndLeavesNoBadAsset) {
  struct Case {
    testing::FsOp op;
    int err;
    ErrorCode code;
  };
  for (const Case& c : {Case{testing::FsOp::write, ENOSPC, ErrorCode::E_FULL},
                        Case{testing::FsOp::sync, EIO, ErrorCode::E_IO},
                        Case{testing::FsOp::rename, EIO, ErrorCode::E_IO}}) {
    // A clean restore first counts how many calls of this operation a restore makes, so each one
    // can be failed in turn.
    int calls = 0;
    {
      JournalFs counting;
      platform::ScopedFs scoped(counting);
      ASSERT_TRUE(restore_into(tmp_ / "clean"));
      calls = counting.calls(c.op);
    }
    ASSERT_GT(calls, 0);
    // Call n of the operation fails with c.err, for every n from 1 to calls, each run into its own
    // data directory so runs share nothing.
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(::testing::Message() << "call " << n << " of op " << static_cast<int>(c.op));
      JournalFs faults;
      platform::ScopedFs scoped(faults);
      faults.fail_at(c.op, n, c.err);
      fs::path data = tmp_ / ("run" + std::to_string(static_cast<int>(c.op)) + "_" + std::to_string(n));
      auto r = restore_into(data);
      // Only a directory flush is best effort.
      bool may_pass = faults.failed_sync_ && fs::is_directory(*faults.failed_sync_);
      if (!may_pass) {
        ASSERT_FALSE(r);
        EXPECT_EQ(code_text(r.error().code), code_text(c.code));
      }
      // Whether or not the restore succeeded, no asset under its final name may hold bytes other
      // than those of its hash.
      expect_assets_match_their_names(data);
    }
  }
}

// --- Hostile packages -------------------------------------------------------

struct PkgEntry {
  std::string name;
  std::string bytes;
};

std::string good_lesson(const std::string& id) { return lesson_doc(id, "Bài"); }

// A package with a manifest listing every entry (edited by `edit`).
void write_package(const fs::path& file, const std::vector<PkgEntry>& entries,
                   const std::function<void(OJson&)>& edit) {
  // The manifest has the shape export writes; edit runs after every entry is listed, so a case can
  // break exactly one field.
  OJson manifest{{"format", "tavellabackup"}, {"version", 1}, {"createdAtMs", kNow},
                 {"appVersion", "2.0.0-beta.2"}, {"files", OJson::array()}};
  for (const auto& e : entries)
    manifest["files"].push_back(
        {{"path", e.name}, {"sha256", platform::sha256_hex(e.bytes)}, {"bytes", e.bytes.size()}});
  if (edit) edit(manifest);
  // Entries go into the archive in the given order, and the manifest is added last.
  auto zip = *platform::ZipWriter::create(file);
  for (const auto& e : entries) ASSERT_TRUE(zip.add_bytes(e.name, e.bytes));
  ASSERT_TRUE(zip.add_bytes("manifest.json", manifest.dump()));
  ASSERT_TRUE(zip.finish());
}

// Sets the declared uncompressed size of `name` in both its headers.
void patch_declared_size(const fs::path& file, const std::string& name, std::uint32_t size) {
  // Works on raw bytes: a local header (signature PK 3 4) keeps the name at offset 30 and the
  // uncompressed size at 22, a central directory header (PK 1 2) the name at 46 and the size at
  // 24.
  std::string z = slurp(file);
  // Writes size little-endian, low byte first, as ZIP stores it.
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) z[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // After each match the search resumes four bytes on, past that signature.
  for (std::size_t at = 0; (at = z.find("PK\x03\x04", at)) != std::string::npos; at += 4)
    if (z.compare(at + 30, name.size(), name) == 0) put32(at + 22);
  for (std::size_t at = 0; (at = z.find("PK\x01\x02", at)) != std::string::npos; at += 4)
    if (z.compare(at + 46, name.size(), name) == 0) put32(at + 24);
  spit(file, z);
}

TEST_F(Backup, HostilePackagesAreRefusedAndChangeNothing) {
  // A library with content, so that "unchanged" means something.
  ASSERT_TRUE(db_.create_folder("fld_a", std::nullopt, "Có sẵn", kNow));
  save(db_, data_, "les_live", "Đang dùng", "fld_a");
  std::string pixels = "\x89PNG\r\n pixels";
  std::string hash = platform::sha256_hex(pixels);
  // An empty index is accepted, so the base package needs only one lesson, its asset and the
  // index.
  std::string index = R"({"folders":[],"lessons":[]})";
  std::vector<PkgEntry> base = {{"lessons/les_p/lesson.json", good_lesson("les_p")},
                                {"lessons/les_p/assets/" + hash + ".png", pixels},
                                {"index.json", index}};
  // Copies base and appends entries, which write_package also lists in the manifest.
  auto with = [&](std::vector<PkgEntry> extra) {
    auto all = base;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  // Copies base with entry i's contents replaced; the manifest then lists the new contents' hash,
  // so only the checks on the contents themselves can refuse it.
  auto replaced = [&](std::size_t i, std::string bytes) {
    auto all = base;
    all[i].bytes = std::move(bytes);
    return all;
  };
  // As appVersion this padding becomes a 33,554,433-byte JSON string with its two quotes, so the
  // manifest's real size passes the limit while its headers are patched to claim 100 bytes.
  std::string many_padding(33'554'433 - 2, ' ');

  const char* kBadPath = "Gói sao lưu chứa đường dẫn không hợp lệ";
  const char* kSha = "Gói sao lưu bị sửa hoặc hỏng (SHA-256 không khớp)";
  struct Case {
    std::string what;
    std::vector<PkgEntry> entries;
    std::function<void(OJson&)> edit;
    std::function<void(const fs::path&)> patch;
    ErrorCode code;
    std::string message;
    std::optional<std::string> entry;
  };
  // Each case is one change to base (extra or replaced entries, a manifest edit, or a patch to the
  // written ZIP bytes) with the code, message and, for some, the entry detail it must give.
  std::vector<Case> cases = {
      {"parent component", with({{"lessons/../../evil.json", "x"}}), {}, {}, ErrorCode::E_INPUT, kBadPath, {}},
      {"absolute name", with({{"/etc/evil", "x"}}), {}, {}, ErrorCode::E_INPUT, kBadPath, {}},
      {"backslash", with({{"lessons\\les_p\\lesson.json", "x"}}), {}, {}, ErrorCode::E_INPUT, kBadPath,
       "lesson.json"},  // detail texts keep only the last path component
      {"colon", with({{"lessons/les_p/C:lesson.json", "x"}}), {}, {}, ErrorCode::E_INPUT, kBadPath,
       "C:lesson.json"},
      {"extra top-level file", with({{"readme.txt", "hello"}}), {}, {}, ErrorCode::E_INPUT, kBadPath,
       "readme.txt"},
      {"declared total over 2 GiB", base, {},
       [&](const fs::path& f) { patch_declared_size(f, "index.json", 0xF0000000u); },
       ErrorCode::E_TOO_LARGE, "Gói sao lưu vượt 2 GB khi giải nén", {}},
      {"declared size over the manifest limit", base, {},
       [&](const fs::path& f) { patch_declared_size(f, "manifest.json", 33'554'433u); },
       ErrorCode::E_TOO_LARGE, "Tệp trong gói sao lưu quá lớn", {}},
      {"real size past the declared one", base,
       [&](OJson& m) { m["appVersion"] = many_padding; },
       [&](const fs::path& f) { patch_declared_size(f, "manifest.json", 100); },
       ErrorCode::E_TOO_LARGE, "Tệp trong gói sao lưu quá lớn", {}},
      {"one asset byte changed", base,
       [&](OJson& m) { m["files"][1]["sha256"] = platform::sha256_hex(pixels + "!"); }, {},
       ErrorCode::E_CORRUPT, kSha, {}},
      {"manifest version 2", base, [](OJson& m) { m["version"] = 2; }, {}, ErrorCode::E_VERSION,
       "Gói sao lưu từ phiên bản mới hơn", {}},
      {"not a Tavella manifest", base, [](OJson& m) { m["format"] = "zip"; }, {}, ErrorCode::E_INPUT,
       "Tệp không phải gói sao lưu Tavella", {}},
      {"manifest without files", base, [](OJson& m) { m.erase("files"); }, {}, ErrorCode::E_CORRUPT,
       "manifest.json hỏng", {}},
      {"entry missing from the manifest", base, [](OJson& m) { m["files"].erase(1); }, {},
       ErrorCode::E_CORRUPT, "Tệp trong gói không có trong manifest", {}},
      {"manifest entry missing from the archive", base,
       [](OJson& m) {
         m["files"].push_back({{"path", "lessons/les_q/lesson.json"}, {"sha256", ""}, {"bytes", 1}});
       },
       {}, ErrorCode::E_CORRUPT, "Gói sao lưu thiếu tệp so với manifest", {}},
      {"lesson id differs from its path", replaced(0, good_lesson("les_other")), {}, {},
       ErrorCode::E_CORRUPT, "Mã sổ trong gói không khớp đường dẫn", {}},
      {"lesson holding a data URL",
       replaced(0, R"({"id":"les_p","schemaVersion":2,"pages":[{"id":"pg_1","strokes":[],)"
                   R"("images":[{"src":"data:image/png;base64,AAAA"}]}]})"),
       {}, {}, ErrorCode::E_INPUT, "Sổ v2 không được nhúng dữ liệu base64, hãy dùng assets/", {}},
      {"lesson not JSON", replaced(0, "{nope"), {}, {}, ErrorCode::E_CORRUPT, "Sổ trong gói hỏng", {}},
      {"asset name not its content",
       with({{"lessons/les_p/assets/" + platform::sha256_hex("other") + ".png", pixels}}), {}, {},
       ErrorCode::E_CORRUPT, "Tên tài nguyên không khớp nội dung", {}},
      {"index unparsable", replaced(2, R"({"folders":[{"id":1}],"lessons":[]})"), {}, {},
       ErrorCode::E_CORRUPT, "index.json hỏng", {}},
      {"no index", {base[0], base[1]}, {}, {}, ErrorCode::E_CORRUPT, "Gói sao lưu thiếu index.json", {}},
      {"not a ZIP at all", base, {}, [](const fs::path& f) { spit(f, "PK but not really"); },
       ErrorCode::E_CORRUPT, "Gói sao lưu bị hỏng", {}},
  };

  // Captured once; every refusal must leave the data directory exactly as it was, the existing
  // lesson and folder included.
  auto before = snapshot(data_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path pkg = tmp_ / "hostile.tavellabackup";
    write_package(pkg, c.entries, c.edit);
    if (c.patch) c.patch(pkg);
    auto r = backup::restore(db_, data_, pkg, kNow);
    ASSERT_FALSE(r);
    EXPECT_EQ(code_text(r.error().code), code_text(c.code));
    EXPECT_EQ(r.error().message, c.message);
    if (c.entry) {
      EXPECT_EQ(std::get<std::string>(r.error().detail.at("entry")), *c.entry);
    }
    EXPECT_EQ(snapshot(data_), before);
  }
  // The same base package is accepted, so every refusal above came from its one change.
  fs::path pkg = tmp_ / "good.tavellabackup";
  write_package(pkg, base, {});
  ASSERT_TRUE(backup::restore(db_, data_, pkg, kNow));
  EXPECT_TRUE(fs::exists(data_ / "lessons/les_p/assets" / (hash + ".png")));
}

// Indices 0 to 50,000 inclusive make 50,001 empty entries, one past fifty thousand, and the
// package is refused on that count alone, with no manifest present.
TEST_F(Backup, MoreThanFiftyThousandEntriesAreRefused) {
  fs::path pkg = tmp_ / "many.tavellabackup";
  auto zip = *platform::ZipWriter::create(pkg);
  for (int i = 0; i <= 50'000; ++i) ASSERT_TRUE(zip.add_bytes("f" + std::to_string(i), ""));
  ASSERT_TRUE(zip.finish());
  auto r = backup::restore(db_, data_, pkg, kNow);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_TOO_LARGE);
  EXPECT_EQ(r.error().message, "Gói sao lưu có quá nhiều tệp");
}

TEST_F(Backup, ALessonWhoseFolderIsNowhereGoesToTheRoot) {
  // An index record naming a folder that is in neither the package nor the library.
  OJson record{{"id", "les_p"}, {"folderId", "fld_missing"}, {"title", "Bài"}, {"boardMode", "paged"},
               {"paperPreset", "white"}, {"pageCount", 1}, {"strokeCount", 0}, {"assetBytes", 0},
               {"checksumSha256", ""}, {"isPinned", true}, {"isTrashed", false},
               {"trashedAtMs", nullptr}, {"purgeAfterMs", nullptr}, {"createdAtMs", 42},
               {"updatedAtMs", 43}};
  OJson index{{"folders", OJson::array()}, {"lessons", {record}}};
  fs::path pkg = tmp_ / "p.tavellabackup";
  write_package(pkg, {{"lessons/les_p/lesson.json", good_lesson("les_p")}, {"index.json", index.dump()}},
                {});
  // The lesson lands at the root, while the record's other fields, such as isPinned and
  // createdAtMs 42, are kept.
  ASSERT_TRUE(backup::restore(db_, data_, pkg, kNow));
  auto meta = *db_.get_lesson("les_p");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->folder_id, std::nullopt);
  EXPECT_TRUE(meta->is_pinned);
  EXPECT_EQ(meta->created_at_ms, 42);
}

}  // namespace
}  // namespace tav
