/*
 * Tests for lesson storage under data/lessons/<id>. save_lesson validates the document, writes
 * lesson.json and keeps the previous revision as lesson.prev.json. load_lesson prefers the current
 * file, then a leftover lesson.json.tmp, then the previous revision, and writes whichever copy it
 * recovers back as the current file. restore_prev swaps the two revisions. save_history,
 * list_lesson_ids and purge_lesson_dir report on and remove lessons. Some tests install FaultFs
 * subclasses through ScopedFs to step into file-system calls; others edit files directly with spit
 * to simulate damage.
 */
#include "services/storage.h"

#include <gtest/gtest.h>

#include "lesson_docs.h"
#include "platform/crypto.h"

namespace fs = std::filesystem;
using namespace tav;
using storage::Json;

namespace {

// Each instance owns a fresh temporary data directory. The path members rely on declaration order,
// since each default initializer reads members declared above it.
struct Lesson {
  TempDir data;
  std::string id = "les_0123456789abcdef0123";
  fs::path dir = data.path() / "lessons" / id;
  fs::path current = dir / "lesson.json";
  fs::path prev = dir / "lesson.prev.json";
  fs::path tmp = dir / "lesson.json.tmp";

  // On success the result is the SHA-256 hex of the bytes saved, as the first test checks.
  Result<std::string> save(const std::string& bytes) { return storage::save_lesson(data.path(), id, bytes); }
  Result<storage::LoadedLesson> load() { return storage::load_lesson(data.path(), id); }
  std::string doc(const std::string& title, int strokes = 0) { return lesson_doc(id, title, strokes); }
};

// Compares the code and the exact message, and prints the full error text when the code differs.
void expect_error(const AppError& e, ErrorCode code, const char* message) {
  EXPECT_EQ(e.code, code) << e.text();
  EXPECT_EQ(e.message, message);
}

}  // namespace

TEST(SaveLesson, FirstSaveThenSecondKeepsThePreviousRevisionByteForByte) {
  Lesson l;
  // Spaces after the colons check that the bytes are stored as given, not reserialized.
  std::string first = "{\"schemaVersion\": 2, \"id\": \"" + l.id + "\", \"pages\": [{\"id\":\"p\",\"strokes\":[]}]}\n";
  auto sum = l.save(first);
  ASSERT_TRUE(sum) << sum.error().text();
  EXPECT_EQ(*sum, platform::sha256_hex(first));
  EXPECT_EQ(slurp(l.current), first) << "stored as received, white space and all";
  // A first save has nothing to keep, so no previous revision exists yet.
  EXPECT_FALSE(fs::exists(l.prev));
  EXPECT_FALSE(fs::exists(l.tmp));

  std::string second = l.doc("second");
  ASSERT_TRUE(l.save(second));
  EXPECT_EQ(slurp(l.current), second);
  // The second save moves the first bytes to the previous revision unchanged.
  EXPECT_EQ(slurp(l.prev), first);

  // A temporary file left by a save that was cut short gives way.
  spit(l.tmp, "{\"half");
  std::string third = l.doc("third");
  ASSERT_TRUE(l.save(third));
  EXPECT_EQ(slurp(l.current), third);
  EXPECT_EQ(slurp(l.prev), second);
  // The stale temporary file does not block the save and is gone afterwards.
  EXPECT_FALSE(fs::exists(l.tmp));
}

TEST(SaveLesson, BadInputIsRefusedBeforeAnythingIsWritten) {
  Lesson l;
  ASSERT_TRUE(l.save(l.doc("one")));
  ASSERT_TRUE(l.save(l.doc("two")));
  // Every refusal below is checked against this snapshot, so none of them may create, change or
  // remove any file.
  auto before = snapshot(l.data.path());

  std::string too_big = l.doc("big");
  // Pads with spaces to exactly kMaxLessonBytes + 1 bytes. Trailing white space keeps the JSON
  // valid, so only the size check can refuse it.
  too_big.append(storage::kMaxLessonBytes + 1 - too_big.size(), ' ');
  struct Case {
    std::string id, bytes;
    ErrorCode code;
    const char* message;
  } cases[] = {
      {"../x", l.doc("x"), ErrorCode::E_ID, "Mã không hợp lệ"},
      {"", l.doc("x"), ErrorCode::E_ID, "Mã không hợp lệ"},
      {l.id, lesson_doc("les_other", "x"), ErrorCode::E_ID, "Mã sổ trong JSON không khớp"},
      {l.id, too_big, ErrorCode::E_TOO_LARGE, "Sổ vượt 64 MB"},
      {l.id, "{\"schemaVersion\":2,", ErrorCode::E_INPUT, "JSON sổ không hợp lệ"},
      {l.id, R"({"version":1,"id":")" + l.id + R"(","pages":[{}]})", ErrorCode::E_INPUT, "Chỉ ghi sổ ở schema v2"},
      {l.id, R"({"schemaVersion":3,"id":"x"})", ErrorCode::E_VERSION,
       "Sổ được tạo bởi phiên bản Tavella mới hơn, hãy cập nhật ứng dụng"},
      {l.id, R"({"schemaVersion":2,"id":")" + l.id + R"(","pages":[{"id":"p","strokes":[],"bg":"data:a;base64,QQ=="}]})",
       ErrorCode::E_INPUT, "Sổ v2 không được nhúng dữ liệu base64, hãy dùng assets/"},
  };
  for (const Case& c : cases) {
    auto r = storage::save_lesson(l.data.path(), c.id, c.bytes);
    ASSERT_FALSE(r) << c.message;
    expect_error(r.error(), c.code, c.message);
  }
  EXPECT_EQ(snapshot(l.data.path()), before);
}

TEST(SaveLesson, SizeLimitIsInclusive) {
  Lesson l;
  std::string exact = l.doc("exact");
  // Pads to exactly kMaxLessonBytes, which must be accepted, so the limit includes the bound
  // itself.
  exact.append(storage::kMaxLessonBytes - exact.size(), ' ');
  ASSERT_TRUE(l.save(exact));
  EXPECT_EQ(fs::file_size(l.current), storage::kMaxLessonBytes);
}

TEST(SaveLesson, DamagedCurrentFileDoesNotReplaceTheGoodPreviousRevision) {
  Lesson l;
  std::string a = l.doc("a");
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(l.doc("b")));
  ASSERT_EQ(slurp(l.prev), a);
  // An unparsable current file and one belonging to another lesson are both treated as not worth
  // keeping, so the good revision a stays as the previous one.
  for (std::string bad : {std::string("{broken"), lesson_doc("les_intruder", "x")}) {
    spit(l.current, bad);
    ASSERT_TRUE(l.save(l.doc("c")));
    EXPECT_EQ(slurp(l.prev), a) << bad;
    // No temporary name for the previous revision is left behind after the save.
    EXPECT_FALSE(fs::exists(l.dir / "lesson.prev.json.tmp")) << bad;
  }
}

TEST(SaveLesson, ACurrentFileReplacedDuringTheSaveIsNotTakenForTheCheckedOne) {
  // The current file is hashed from the start of the save; here another,
  // damaged file takes its name just before it would become the previous revision.
  struct SwapBeforeLink : tav::testing::FaultFs {
    fs::path current;
    // Swaps in the damaged file just before the link into the previous revision. It writes to a
    // side name and renames it, so the current name points at a different file. fs::rename here is
    // the standard library call and does not pass through the installed Fs.
    Status link(const fs::path& from, const fs::path& to) override {
      fs::path swap = current.string() + ".swap";
      spit(swap, "{broken");
      fs::rename(swap, current);
      return FaultFs::link(from, to);
    }
  } swapping;
  Lesson l;
  swapping.current = l.current;
  std::string a = l.doc("a"), c = l.doc("c");
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(l.doc("b")));
  {
    platform::ScopedFs scoped(swapping);
    ASSERT_TRUE(l.save(c));
  }
  EXPECT_EQ(slurp(l.current), c);
  // Because the save checked the file it opened at the start, the swapped-in damaged file does not
  // become the previous revision, and a stays.
  EXPECT_EQ(slurp(l.prev), a);
  EXPECT_FALSE(fs::exists(l.dir / "lesson.prev.json.tmp"));
}

TEST(LoadLesson, ChoosesCurrentThenTemporaryThenPreviousAndPromotesTheCopy) {
  Lesson l;
  std::string a = l.doc("a"), b = l.doc("b");
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(b));

  auto cur = l.load();
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->json, b);
  EXPECT_FALSE(cur->recovered_from);
  // A normal load from the current file reports no recovery and nothing to save.
  EXPECT_FALSE(cur->needs_save);

  // Current gone, a good temporary copy from an interrupted save is used.
  std::string c = l.doc("c");
  fs::remove(l.current);
  spit(l.tmp, c);
  auto from_tmp = l.load();
  ASSERT_TRUE(from_tmp);
  EXPECT_EQ(from_tmp->json, c);
  EXPECT_EQ(from_tmp->recovered_from, "tmp");
  // The recovered temporary copy is renamed to the current file.
  EXPECT_EQ(slurp(l.current), c);
  EXPECT_FALSE(fs::exists(l.tmp));

  // A temporary copy for another lesson or a torn one is passed over.
  for (std::string bad : {lesson_doc("les_other", "x"), c.substr(0, c.size() / 2)}) {
    fs::remove(l.current);
    spit(l.tmp, bad);
    auto from_prev = l.load();
    ASSERT_TRUE(from_prev);
    // A temporary copy for another lesson, or one cut in half, is skipped and the previous
    // revision a is used and written as current.
    EXPECT_EQ(from_prev->json, a);
    EXPECT_EQ(from_prev->recovered_from, "prev");
    EXPECT_EQ(slurp(l.current), a);
  }
}

TEST(LoadLesson, DamagedOrMissingFiles) {
  Lesson l;
  auto missing = l.load();
  ASSERT_FALSE(missing);
  expect_error(missing.error(), ErrorCode::E_NOT_FOUND, "Không tìm thấy sổ");

  ASSERT_TRUE(l.save(l.doc("a")));
  spit(l.current, "{\"schemaVersion\":2,");
  auto damaged = l.load();
  ASSERT_FALSE(damaged);
  expect_error(damaged.error(), ErrorCode::E_CORRUPT, "Tệp sổ bị hỏng");
  // hasPrev tells the caller whether restoring is possible. It is false here because one save
  // leaves no previous revision.
  EXPECT_EQ(std::get<bool>(damaged.error().detail.at("hasPrev")), false);
  // A damaged current file is reported, not replaced, even once a previous revision exists.
  EXPECT_EQ(slurp(l.current), "{\"schemaVersion\":2,") << "no automatic fallback";

  spit(l.prev, l.doc("a"));
  EXPECT_EQ(std::get<bool>(l.load().error().detail.at("hasPrev")), true);

  spit(l.current, R"({"schemaVersion":3,"id":"x"})");
  auto newer = l.load();
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().code, ErrorCode::E_VERSION);

  auto bad_id = storage::load_lesson(l.data.path(), "a/b");
  expect_error(bad_id.error(), ErrorCode::E_ID, "Mã không hợp lệ");
}

// A file nested past the bound is damaged: it is neither written back nor
// converted (both walk the document recursively).
TEST(LoadLesson, HostileNestingOnDiskIsADamagedFile) {
  // 200 000 nested arrays. Loading must report the file as damaged instead of walking that depth.
  std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  for (const char* version : {R"("schemaVersion":2)", R"("version":1)"}) {
    Lesson l;
    fs::create_directories(l.dir);
    spit(l.current, std::string("{") + version + R"(,"id":")" + l.id +
                        R"(","pages":[{"id":"p","strokes":[]}],"x":)" + deep + "}");
    auto loaded = l.load();
    ASSERT_FALSE(loaded) << version;
    expect_error(loaded.error(), ErrorCode::E_CORRUPT, "Tệp sổ bị hỏng");
    // For the version 1 form, the one-time backup is not written either.
    EXPECT_FALSE(fs::exists(l.dir / "lesson.v1.bak.json")) << version;
  }
}

// Of the two embedded images, the decodable one is stored under assets as the SHA-256 of its
// decoded bytes (the check uses "ABC"). The other is dropped, so dropped_assets is 1. The roster
// names are lifted out, and needs_save asks the caller to write the converted form.
TEST(LoadLesson, VersionOneIsBackedUpOnceAndConverted) {
  Lesson l;
  std::string v1 = "{\"version\": 1, \"id\": \"" + l.id +
                   "\", \"title\": \"Cũ\", \"pages\": [{\"images\": [{\"dataUrl\": \"data:image/png;base64,QUJD\"},"
                   "{\"dataUrl\": \"data:image/png;base64,@@\"}]}],"
                   " \"classroom\": {\"picker\": {\"students\": [\"Trâm\"]}}}";
  spit(l.current, v1);
  auto first = l.load();
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->migrated_from, 1u);
  EXPECT_TRUE(first->needs_save);
  EXPECT_EQ(first->roster_names, std::vector<std::string>{"Trâm"});
  EXPECT_EQ(first->dropped_assets, 1u);
  Json converted = Json::parse(first->json);
  EXPECT_EQ(converted["schemaVersion"], 2);
  EXPECT_EQ(storage::serialize(converted), first->json) << "compact, members sorted";
  EXPECT_TRUE(fs::exists(l.dir / "assets" / (platform::sha256_hex("ABC") + ".png")));
  EXPECT_EQ(slurp(l.current), v1) << "the store does not write the conversion back";
  std::string backup = slurp(l.dir / "lesson.v1.bak.json");
  // The backup is the original document in the store's own serialized form, not its original
  // bytes.
  EXPECT_EQ(backup, storage::serialize(Json::parse(v1)));

  // Replacing the backup with a marker shows that a second load leaves an existing backup alone.
  spit(l.dir / "lesson.v1.bak.json", "kept");
  ASSERT_TRUE(l.load());
  EXPECT_EQ(slurp(l.dir / "lesson.v1.bak.json"), "kept") << "written only once";
}

TEST(RestorePrev, SwapsTheRevisionsAndTwiceReturnsToTheStart) {
  Lesson l;
  std::string a = l.doc("a"), b = l.doc("b");
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(b));
  auto once = storage::restore_prev(l.data.path(), l.id);
  ASSERT_TRUE(once);
  EXPECT_EQ(*once, a);
  EXPECT_EQ(slurp(l.current), a);
  EXPECT_EQ(slurp(l.prev), b);
  // A second restore swaps back, so the current file and previous revision return to b and a.
  EXPECT_EQ(*storage::restore_prev(l.data.path(), l.id), b);
  EXPECT_EQ(slurp(l.current), b);
  EXPECT_EQ(slurp(l.prev), a);
}

TEST(RestorePrev, DamagedCurrentIsSetAsideAndUnusableBackupsAreRefused) {
  Lesson l;
  auto none = storage::restore_prev(l.data.path(), l.id);
  expect_error(none.error(), ErrorCode::E_NOT_FOUND, "Chưa có bản lưu trước để khôi phục");

  std::string a = l.doc("a");
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(l.doc("b")));
  spit(l.current, "garbage");
  ASSERT_EQ(*storage::restore_prev(l.data.path(), l.id), a);
  // The damaged current file is kept as lesson.corrupt.json before the good previous revision
  // takes its place.
  EXPECT_EQ(slurp(l.dir / "lesson.corrupt.json"), "garbage");
  EXPECT_EQ(slurp(l.current), a);

  for (std::string bad_prev : {std::string("garbage"), lesson_doc("les_other", "x")}) {
    spit(l.current, "also garbage");
    spit(l.prev, bad_prev);
    auto before = snapshot(l.data.path());
    auto r = storage::restore_prev(l.data.path(), l.id);
    ASSERT_FALSE(r);
    expect_error(r.error(), ErrorCode::E_CORRUPT, "Bản dự phòng cũng không dùng được");
    // When the previous revision is unusable too, the restore fails with no file touched.
    EXPECT_EQ(snapshot(l.data.path()), before);
  }
}

TEST(SaveHistory, DescribesEachGoodRevision) {
  Lesson l;
  // A lesson with no files yields a history with no revisions and no backup, not an error.
  auto empty = storage::save_history(l.data.path(), l.id);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->current);
  EXPECT_FALSE(empty->previous);
  EXPECT_FALSE(empty->has_v1_backup);

  std::string a = l.doc("a", 2);
  Json two_pages = Json::parse(l.doc("b", 3));
  // The second document gains a second page with 2 strokes, and infiniteBoard adds 1 more. With
  // the 3 strokes on its first page, b counts 2 pages and 6 strokes.
  two_pages["pages"].push_back({{"id", "pg_2"}, {"strokes", {1, 2}}});
  two_pages["infiniteBoard"] = {{"strokes", {1}}};
  // 2^64 − 1 exceeds the largest signed 64-bit value, so the history reports 0 for it.
  two_pages["updatedAtMs"] = 18446744073709551615ull;
  std::string b = storage::serialize(two_pages);
  ASSERT_TRUE(l.save(a));
  ASSERT_TRUE(l.save(b));
  spit(l.dir / "lesson.v1.bak.json", "{}");

  auto h = storage::save_history(l.data.path(), l.id);
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->current && h->previous);
  EXPECT_EQ(h->current->page_count, 2u);
  EXPECT_EQ(h->current->stroke_count, 6u);
  EXPECT_EQ(h->current->updated_at_ms, 0) << "beyond the signed range";
  EXPECT_EQ(h->current->size_bytes, b.size());
  EXPECT_EQ(h->current->checksum_sha256, platform::sha256_hex(b));
  EXPECT_EQ(h->previous->page_count, 1u);
  EXPECT_EQ(h->previous->stroke_count, 2u);
  EXPECT_EQ(h->previous->updated_at_ms, 1700000000000);
  EXPECT_TRUE(h->has_v1_backup);

  spit(l.prev, lesson_doc("les_other", "x"));
  // A previous revision for another lesson is left out of the history.
  EXPECT_FALSE(storage::save_history(l.data.path(), l.id)->previous) << "not a good copy";
}

TEST(ListLessonIds, OnlyDirectoriesWithValidIds) {
  TempDir t;
  // A data directory without a lessons folder yields an empty list rather than an error.
  EXPECT_TRUE(storage::list_lesson_ids(t.path()).empty()) << "no lessons folder";
  fs::create_directories(t.path() / "lessons" / "les_a");
  fs::create_directories(t.path() / "lessons" / "les_b");
  fs::create_directories(t.path() / "lessons" / "with blank");
  fs::create_directories(t.path() / "lessons" / "dấu");
  spit(t.path() / "lessons" / "les_file", "x");
  auto ids = storage::list_lesson_ids(t.path());
  // Sorted because the listing order is unspecified.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"les_a", "les_b"}));
}

TEST(PurgeLessonDir, RemovesEverythingAndToleratesAMissingDirectory) {
  Lesson l;
  // Purging a lesson that has no directory succeeds.
  EXPECT_TRUE(storage::purge_lesson_dir(l.data.path(), l.id));
  ASSERT_TRUE(l.save(l.doc("a")));
  spit(l.dir / "assets" / "x.png", "x");
  ASSERT_TRUE(storage::purge_lesson_dir(l.data.path(), l.id));
  EXPECT_FALSE(fs::exists(l.dir));
  EXPECT_EQ(storage::purge_lesson_dir(l.data.path(), "..").error().code, ErrorCode::E_ID);
}

// A holder that dies by an exception poisons the save lock for the rest of
// the process, so this runs in a child process.
TEST(SaveLockDeathTest, PoisonedLockRefusesLaterSavesAndRestores) {
  // The threadsafe style re-runs the test binary for the child, instead of forking the current
  // process mid-test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Lesson l;
        // Dies by an exception in the middle of a save, with the lock held.
        struct ThrowingFs : platform::Fs {
          // Only write is overridden, so the exception comes from inside the save after the lock
          // has been taken.
          Status write(int, std::string_view) override { throw std::runtime_error("injected"); }
        } faults;
        {
          platform::ScopedFs scoped(faults);
          try {
            (void)l.save(l.doc("a"));
          } catch (const std::exception&) {
          }
        }
        auto save = l.save(l.doc("b"));
        auto restore = storage::restore_prev(l.data.path(), l.id);
        bool ok = !save && save.error().code == ErrorCode::E_BUSY && save.error().message == "Đang lưu sổ khác" &&
                  save.error().retryable && !restore && restore.error().message == "Đang lưu sổ khác";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
