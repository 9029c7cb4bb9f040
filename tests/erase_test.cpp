// Data erase: the confirmation word, level 1 (rosters everywhere), level 2
// (everything, with the index reopened empty) and what the check reports.
#include "services/erase.h"

#include <gtest/gtest.h>

#include "lesson_docs.h"
#include "services/library.h"

namespace tav {
namespace {

namespace fs = std::filesystem;
using platform::MemorySecretStore;

// A fixed time value passed to every save, roster and trash call, so that nothing the tests
// compare depends on the clock.
constexpr std::int64_t kNow = 1'750'000'000'000;

// confirm_ok accepts the upper-case word with the accent on either vowel, precomposed or
// decomposed, and ignores whitespace anywhere, including no-break and ideographic spaces. It
// rejects lower case, a missing accent, extra punctuation, two accents and empty input.
TEST(EraseConfirm, OnlyTheUpperCaseWordInEitherSpellingAndForm) {
  struct Case {
    std::string typed;
    bool ok;
  } cases[] = {
      {"XOÁ", true},
      {"XÓA", true},
      {"XOA\xCC\x81", true},              // Á decomposed
      {"XO\xCC\x81" "A", true},           // Ó decomposed
      {" X O\tÁ\n", true},
      {"\xC2\xA0XÓA\xE3\x80\x80", true},  // no-break and ideographic spaces
      {"xoá", false},
      {"XOA", false},
      {"XOÁ.", false},
      {"XÓÁ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(erase::confirm_ok(c.typed), c.ok) << c.typed;
}

// db_ starts as an in-memory index, and SetUp replaces it with one on disk at paths_.db_path, so
// that level 2 has a real file to delete and reopen. tmp_ is declared before data_ and paths_
// because members are built in declaration order and both are derived from it.
class Erase : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(*IndexDb::open(paths_.db_path));
  }
  void save(const std::string& id) {
    // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on
    // running after a failed save.
    ASSERT_TRUE(library::save(db_, data_, id, lesson_doc(id, "Bài " + id), std::nullopt, kNow));
  }
  void add_roster(const std::string& id, const std::string& name) {
    // Every roster name goes into the same class, so the counts in the results equal the number of
    // add_roster calls.
    ASSERT_TRUE(db_.add_roster_name(id, "10A1", name, kNow));
  }

  TempDir tmp_;
  fs::path data_ = tmp_ / "data";
  // The data root, index file, cache directory and log directory all sit under data_, so one
  // snapshot of data_ covers every path that erase can touch.
  erase::ErasePaths paths_{data_, data_ / "index.sqlite", data_ / "nvidia-3d-cache", data_ / "logs"};
  IndexDb db_ = std::move(*IndexDb::open_in_memory());
  MemorySecretStore secrets_;
};

// Level 1 strips roster names from the table (two here, hence removedRosterNames 2) and from
// lesson files it can parse. It deletes the index.corrupt copies and leaves the lesson itself and
// its index row alone. A file whose JSON is cut off cannot be rewritten, so it is reported in
// leftovers and verifiedClean is false.
TEST_F(Erase, LevelOneRemovesRostersFromTheTableFilesAndSetAsideIndexes) {
  save("les_a");
  add_roster("r1", "Nguyễn An");
  add_roster("r2", "Trần Bình");
  fs::path bak = data_ / "lessons/les_a/lesson.v1.bak.json";
  spit(bak, R"({"classroom":{"picker":{"students":["Nguyễn An"],"mode":"fair"}},"version":1})");
  fs::path broken = data_ / "lessons/les_a/lesson.prev.json";
  spit(broken, R"({"classroom":{"picker":{"students":["Trần Bình")");
  spit(data_ / "index.corrupt-1700000000000.sqlite", "old names");
  std::string lesson = slurp(data_ / "lessons/les_a/lesson.json");

  auto r = erase::erase_level1(db_, data_);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(erase::to_json(*r).dump(),
            R"({"level":1,"removedRosterNames":2,"removedLessons":0,"secretsCleared":0,)"
            R"("verifiedClean":false,"leftovers":["lesson-file:)" + broken.string() + R"("]})");
  // "mode" now comes before "students", the reverse of the input, so the backup was parsed and
  // written out again rather than edited as text.
  EXPECT_EQ(slurp(bak), R"({"classroom":{"picker":{"mode":"fair","students":[]}},"version":1})");
  EXPECT_FALSE(fs::exists(data_ / "index.corrupt-1700000000000.sqlite"));
  EXPECT_EQ(*db_.table_count("classroom_rosters"), 0);
  EXPECT_EQ(slurp(data_ / "lessons/les_a/lesson.json"), lesson);
  EXPECT_TRUE(db_.get_lesson("les_a").value());
}

// With no roster names anywhere, the post-erase check finds nothing.
TEST_F(Erase, LevelOneOnALibraryWithoutStudentsIsClean) {
  save("les_a");
  auto r = erase::erase_level1(db_, data_);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->verified_clean);
  EXPECT_TRUE(r->leftovers.empty());
}

TEST_F(Erase, LevelTwoWithTheWrongWordTouchesNothing) {
  save("les_a");
  ASSERT_TRUE(secrets_.set("byok:openai", "sk-123456789"));
  auto before = snapshot(data_);
  // The lower-case word fails confirmation, so the call returns E_INPUT before it deletes
  // anything. The unchanged snapshot and secret show this.
  auto r = erase::erase_level2(db_, secrets_, paths_, "xoá");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ(r.error().message, "Cần nhập đúng chữ XOÁ để xác nhận");
  EXPECT_EQ(std::get<std::string>(r.error().detail.at("expected")), "XOÁ");
  EXPECT_EQ(snapshot(data_), before);
  EXPECT_EQ(*secrets_.get("byok:openai"), "sk-123456789");
}

// Level 2 counts both lessons, the trashed one included, and clears both keychain entries. It then
// removes every file under data_ except a fresh index, whose -shm and -wal companions show it was
// reopened in WAL mode.
TEST_F(Erase, LevelTwoRemovesEverythingAndKeepsTheAppRunning) {
  save("les_a");
  save("les_b");
  ASSERT_TRUE(db_.trash_lesson("les_b", kNow));
  add_roster("r1", "Lê Cường");
  ASSERT_TRUE(db_.kv_set("ai.cloud_consent", "granted", kNow));
  ASSERT_TRUE(secrets_.set("byok:openai", "sk-123456789"));
  ASSERT_TRUE(secrets_.set("byok:gemini", "gm-123456789"));
  for (const char* f : {"settings.json", "feedback_device_id", "feedback_queue.json",
                        "logs/app.log", "nvidia-3d-cache/m/model.obj", "trash/x",
                        "index.corrupt-5.sqlite"})
    spit(data_ / f, "user data");

  auto r = erase::erase_level2(db_, secrets_, paths_, " X Ó A ");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(erase::to_json(*r).dump(),
            R"({"level":2,"removedRosterNames":1,"removedLessons":2,"secretsCleared":2,)"
            R"("verifiedClean":true,"leftovers":[]})");
  // Only the new, empty index remains, and it works.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(data_)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"index.sqlite", "index.sqlite-shm", "index.sqlite-wal"}));
  // A successful folder insert shows that db_ now points at a working, writable index rather than
  // a closed one.
  ASSERT_TRUE(db_.create_folder("fld_new", std::nullopt, "Mới", kNow));

  ASSERT_TRUE(db_.delete_folder("fld_new"));
  // The folder is deleted first so that this run starts from an empty library. A second level-2
  // erase then finds nothing to remove and still verifies clean.
  auto again = erase::erase_level2(db_, secrets_, paths_, "XOÁ");
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(again->removed_lessons, 0);
  EXPECT_EQ(again->secrets_cleared, 0);
  EXPECT_TRUE(again->verified_clean);
}

TEST_F(Erase, LevelTwoStopsAtAKeychainFailureBeforeTheLibrary) {
  save("les_a");
  ASSERT_TRUE(secrets_.set("byok:gemini", "gm-123456789"));
  // Secrets are cleared before the library. A failing keychain delete therefore stops the erase
  // with E_SECRET_STORE while the lesson is still indexed and on disk.
  secrets_.fail_op("delete");
  auto r = erase::erase_level2(db_, secrets_, paths_, "XOÁ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_SECRET_STORE);
  EXPECT_TRUE(db_.get_lesson("les_a").value());
  EXPECT_TRUE(fs::exists(data_ / "lessons/les_a/lesson.json"));
}

TEST_F(Erase, AFailedRemovalStillReopensAnEmptyIndex) {
  save("les_a");
  testing::FaultFs faults;
  platform::ScopedFs scoped(faults);
  // The first remove_tree call fails with EACCES. The erase reports E_IO but still leaves a
  // reopened, empty index behind.
  faults.fail_at(testing::FsOp::remove_tree, 1, EACCES);
  auto r = erase::erase_level2(db_, secrets_, paths_, "XOÁ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ErrorCode::E_IO);
  EXPECT_EQ(*db_.count_active_lessons(), 0);
  EXPECT_TRUE(fs::exists(paths_.db_path));
  EXPECT_TRUE(fs::exists(data_ / "lessons/les_a"));  // what could not be removed stays
}

TEST_F(Erase, TheCheckNamesEveryLeftoverForm) {
  save("les_a");
  add_roster("r1", "An");
  ASSERT_TRUE(secrets_.set("byok:openai", "sk-123456789"));
  for (const char* f : {"trash/x", "feedback_device_id", "feedback_queue.json", "logs/app.log",
                        "nvidia-3d-cache/x", "index.corrupt-9.sqlite"})
    spit(data_ / f, "x");
  // verify_clean reports in a fixed order: table rows as "table:count", keychain entries with a
  // "keychain:" prefix, directories and files by name, and each corrupt index copy with its full
  // path.
  auto left = erase::verify_clean(db_, secrets_, paths_);
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, (std::vector<std::string>{
                       "lessons_index:1", "lessons_fts:1", "classroom_rosters:1",
                       "keychain:byok:openai", "lessons", "trash", "feedback_device_id",
                       "feedback_queue", "nvidia-3d-cache", "logs",
                       "corrupt-index:" + (data_ / "index.corrupt-9.sqlite").string()}));
}

TEST_F(Erase, PreviewCountsWhatWouldGo) {
  save("les_a");
  save("les_b");
  ASSERT_TRUE(db_.trash_lesson("les_b", kNow));
  add_roster("r1", "An");
  ASSERT_TRUE(secrets_.set("byok:gemini", "gm-123456789"));
  // les_b is in the trash, so lessons is 1 and trashed is 1. No AI cards were made, so aiCards is
  // 0.
  auto p = erase::preview(db_, secrets_);
  ASSERT_TRUE(p);
  EXPECT_EQ(erase::to_json(*p).dump(),
            R"({"lessons":1,"trashed":1,"rosterNames":1,"aiCards":0,"byokKeys":1})");
}

}  // namespace
}  // namespace tav
