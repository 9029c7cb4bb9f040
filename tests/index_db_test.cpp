// The index database on a real SQLite file in a temporary directory.
#include "services/index_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "services/text.h"
#include "support.h"

namespace tav {
namespace {

namespace fs = std::filesystem;

// n of zero or less gives an empty string.
std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Created and updated times are both set to updated; fields not named keep LessonMeta's defaults,
// which tests change afterwards where needed.
LessonMeta lesson(std::string id, std::string title, std::optional<std::string> folder = {},
                  std::int64_t updated = 1000) {
  return LessonMeta{.id = std::move(id),
                    .folder_id = std::move(folder),
                    .title = std::move(title),
                    .board_mode = "paged",
                    .paper_preset = "white",
                    .checksum_sha256 = std::string(64, 'a'),
                    .created_at_ms = updated,
                    .updated_at_ms = updated};
}

// The error code of a result, or nullopt on success.
template <class R>
std::optional<ErrorCode> code(const R& r) {
  // Works for any result type with operator bool and error(), including ones with no value.
  if (r) return std::nullopt;
  return r.error().code;
}

// Keeps row order, so tests can check how the database orders its lists.
std::vector<std::string> ids(const std::vector<LessonMeta>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

// Each test opens a fresh database under a data subfolder of its own temporary directory.
class IndexDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = IndexDb::open(dir_.path() / "data" / "index.sqlite");
    ASSERT_TRUE(opened) << opened.error().text();
    // db_ is optional so it can be filled from open's result and emptied again in the move test.
    db_.emplace(std::move(*opened));
  }

  // An ASSERT inside a void helper only leaves the helper; the calling test goes on after the
  // failure is recorded.
  void put(const LessonMeta& meta, std::string_view preview = "") {
    auto done = db().upsert_lesson(meta, preview);
    ASSERT_TRUE(done) << done.error().text();
  }
  // On failure the error is recorded and an empty list returned, so a comparison afterwards fails
  // too instead of crashing.
  std::vector<std::string> found(std::string_view query, int limit = 50) {
    auto rows = db().search(query, limit);
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? ids(*rows) : std::vector<std::string>{};
  }
  // Dereferences without a check, so it is only given names that table_count accepts.
  std::int64_t count(const char* table) { return *db().table_count(table); }
  // Every folder gets updated time 5, which the JSON test expects as updatedAtMs.
  Folder folder(std::string id, std::optional<std::string> parent, std::string name) {
    auto f = db().create_folder(id, parent, name, 5);
    EXPECT_TRUE(f) << f.error().text();
    return f ? *f : Folder{};
  }

  IndexDb& db() { return *db_; }

  // dir_ is declared before db_, so members are destroyed in reverse order and the database closes
  // before the directory is removed.
  testing::TempDir dir_;
  std::optional<IndexDb> db_;
};

// ---------------------------------------------------------------------------
// Folders

TEST_F(IndexDbTest, FoldersNestFourLevelsAndRefuseAFifth) {
  std::optional<std::string> parent;
  // Each folder is the child of the one before, and its reported depth must equal the loop
  // counter, 1 to 4.
  for (int depth = 1; depth <= 4; ++depth) {
    std::string id = "fld_" + std::to_string(depth);
    EXPECT_EQ(folder(id, parent, "Cấp " + std::to_string(depth)).depth, depth);
    parent = id;
  }
  // The fifth level is refused with E_INPUT; maxDepth comes back as a double because detail values
  // are JSON numbers.
  auto fifth = db().create_folder("fld_5", parent, "Cấp 5", 5);
  ASSERT_FALSE(fifth);
  EXPECT_EQ(fifth.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ(fifth.error().message, "Thư mục chỉ lồng tối đa 4 cấp");
  EXPECT_EQ(std::get<double>(fifth.error().detail.at("maxDepth")), 4.0);
  // The refused folder added no row.
  EXPECT_EQ(count("folders"), 4);

  // A parent that does not exist gives E_NOT_FOUND rather than an input error.
  auto orphan = db().create_folder("fld_x", "fld_missing", "Lạc", 5);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(orphan.error().message, "Thư mục cha không tồn tại");
}

TEST_F(IndexDbTest, FolderNamesAreTrimmedAndCountedInCharacters) {
  // "ệ" is three bytes: the limit counts characters, not bytes.
  struct Case {
    std::string name;
    bool ok;
  };
  // 120 three-byte letters, 360 bytes, pass and 121 fail. Tab, space and ideographic-space padding
  // is trimmed, leaving 120 letters. Names that trim to nothing, even with no-break and
  // ideographic spaces, are refused.
  const Case cases[] = {
      {repeat("ệ", 120), true},
      {repeat("ệ", 121), false},
      {"  \t" + repeat("a", 120) + " \u3000", true},
      {"   ", false},
      {"\u00A0\u3000", false},
      {"", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string id = "fld_" + std::to_string(n++);
    auto created = db().create_folder(id, std::nullopt, c.name, 5);
    EXPECT_EQ(bool(created), c.ok) << c.name;
    if (!created) {
      EXPECT_EQ(created.error().message, "Tên thư mục phải từ 1 đến 120 ký tự");
    } else {
      // A created folder stores the trimmed name.
      EXPECT_EQ(created->name, std::string(text::trim(c.name)));
    }
    // Renaming applies the same rule to an existing folder.
    folder("fld_r" + std::to_string(n), std::nullopt, "cũ");
    auto renamed = db().rename_folder("fld_r" + std::to_string(n), c.name, 9);
    EXPECT_EQ(bool(renamed), c.ok) << c.name;
  }
  auto missing = db().rename_folder("fld_nope", "Tên", 9);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(missing.error().message, "Không tìm thấy thư mục");
}

TEST_F(IndexDbTest, FolderListIsOrderedByDepthThenSortOrder) {
  // Siblings get sort orders 0, 1, ... in creation order under each parent; fld_b comes before
  // fld_a because it was made first, not by name.
  folder("fld_b", std::nullopt, "B");
  folder("fld_a", std::nullopt, "A");
  folder("fld_b1", "fld_b", "con");
  folder("fld_b2", "fld_b", "con");
  auto list = db().list_folders();
  ASSERT_TRUE(list);
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& f : *list) got.emplace_back(f.id, f.sort_order);
  std::vector<std::pair<std::string, std::int64_t>> want = {
      {"fld_b", 0}, {"fld_a", 1}, {"fld_b1", 0}, {"fld_b2", 1}};
  EXPECT_EQ(got, want);
}

TEST_F(IndexDbTest, DeletingAFolderMovesItsSubtreeLessonsToTheTop) {
  folder("fld_a", std::nullopt, "Toán 9");
  folder("fld_b", "fld_a", "Chương 1");
  folder("fld_c", std::nullopt, "Khác");
  put(lesson("les_a", "Trong A", "fld_a"));
  put(lesson("les_b", "Trong B", "fld_b"));
  put(lesson("les_c", "Trong C", "fld_c"));

  // Deleting fld_a removes its child fld_b too; lessons from both move to the top, while les_c
  // stays in fld_c.
  ASSERT_TRUE(db().delete_folder("fld_a"));
  auto folders = db().list_folders();
  ASSERT_EQ(folders->size(), 1u);
  EXPECT_EQ(folders->front().id, "fld_c");
  // A FolderFilter holding an empty optional means the top level; a plain nullopt filter, as used
  // below, means every folder.
  auto top = db().list_lessons(FolderFilter(std::optional<std::string>()));
  std::set<std::string> top_ids;
  for (const auto& l : *top) top_ids.insert(l.id);
  EXPECT_EQ(top_ids, (std::set<std::string>{"les_a", "les_b"}));
  // Moved lessons stay active: the count of active lessons is still 3.
  EXPECT_EQ(*db().count_active_lessons(), 3);
  // An unknown folder is no error.
  EXPECT_TRUE(db().delete_folder("fld_gone"));
}

// ---------------------------------------------------------------------------
// Lessons

TEST_F(IndexDbTest, UpsertUpdatesInPlaceKeepingCreationAndTrashState) {
  put(lesson("les_1", "  Bài cũ  ", std::nullopt, 100));
  ASSERT_TRUE(db().trash_lesson("les_1", 150));
  // The second upsert tries a new creation time, a zero page count, a negative stroke count and a
  // pin on a trashed row. Creation time 100 and the trash state from 150 are kept, pages become 1,
  // strokes 0, and the pin is taken.
  LessonMeta changed = lesson("les_1", "Bài mới", std::nullopt, 200);
  changed.created_at_ms = 999;
  changed.page_count = 0;
  changed.stroke_count = -4;
  changed.is_pinned = true;
  put(changed);

  auto got = db().get_lesson("les_1");
  ASSERT_TRUE(got && *got);
  const LessonMeta& row = **got;
  EXPECT_EQ(row.title, "Bài mới");
  EXPECT_EQ(row.created_at_ms, 100);
  EXPECT_EQ(row.updated_at_ms, 200);
  EXPECT_EQ(row.page_count, 1);
  EXPECT_EQ(row.stroke_count, 0);
  EXPECT_TRUE(row.is_pinned);
  EXPECT_TRUE(row.is_trashed);
  EXPECT_EQ(row.trashed_at_ms, 150);
  // The update rewrote the lesson's search row instead of adding a second one.
  EXPECT_EQ(count("lessons_fts"), 1);
}

TEST_F(IndexDbTest, UpsertWhoseFolderVanishedLandsAtTheTop) {
  folder("fld_a", std::nullopt, "A");
  // The folder is gone before the lesson names it, so the upsert stores no folder instead of
  // failing.
  ASSERT_TRUE(db().delete_folder("fld_a"));
  put(lesson("les_1", "Bài", "fld_a"));
  EXPECT_EQ((*db().get_lesson("les_1"))->folder_id, std::nullopt);
}

TEST_F(IndexDbTest, FailedUpsertLeavesTheEarlierRowAndSearchText) {
  put(lesson("les_1", "Hình học"), "tam giác");
  LessonMeta bad = lesson("les_1", "Đại số");
  // scroll is refused as a board mode, so this upsert fails with E_INPUT.
  bad.board_mode = "scroll";
  auto failed = db().upsert_lesson(bad, "phương trình");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::E_INPUT);
  // Neither the title nor the search text changes: the old preview is still found and the new one
  // is not.
  EXPECT_EQ((*db().get_lesson("les_1"))->title, "Hình học");
  EXPECT_EQ(found("tam giac"), std::vector<std::string>{"les_1"});
  EXPECT_TRUE(found("phuong").empty());

  // A new lesson that fails leaves neither row.
  auto blank = db().upsert_lesson(lesson("les_2", "   "), "x");
  // A blank title breaks a table constraint, reported with the generic constraint message, and
  // neither table gains a row.
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "Dữ liệu vi phạm ràng buộc thư viện");
  EXPECT_EQ(count("lessons_index"), 1);
  EXPECT_EQ(count("lessons_fts"), 1);
}

TEST_F(IndexDbTest, PreviewIsCutAfter4000Characters) {
  // 3,998 characters of three-byte letters and blanks, then "xyz": the cut
  // counts characters, so "xy" stays and "z" goes.
  put(lesson("les_1", "Bài"), repeat("ệ ", 1999) + "xyz");
  // Search terms are prefixes, so xy would match xyz as well; only the failing xyz search shows
  // the z was cut.
  EXPECT_EQ(found("xy"), std::vector<std::string>{"les_1"});
  EXPECT_TRUE(found("xyz").empty());
}

TEST_F(IndexDbTest, ListFiltersByFolderAndOrdersPinnedFirst) {
  folder("fld_a", std::nullopt, "A");
  put(lesson("les_old", "Cũ", std::nullopt, 100));
  put(lesson("les_new", "Mới", std::nullopt, 300));
  put(lesson("les_pin", "Ghim", std::nullopt, 50));
  put(lesson("les_in", "Trong", "fld_a", 200));
  put(lesson("les_bin", "Rác", std::nullopt, 400));
  ASSERT_TRUE(db().pin_lesson("les_pin", true));
  ASSERT_TRUE(db().trash_lesson("les_bin", 500));

  using V = std::vector<std::string>;
  // Pinned lessons come first, then by update time newest first: 300, 200, 100; the trashed lesson
  // is left out even though it is newest.
  EXPECT_EQ(ids(*db().list_lessons(std::nullopt)), (V{"les_pin", "les_new", "les_in", "les_old"}));
  EXPECT_EQ(ids(*db().list_lessons(FolderFilter(std::optional<std::string>()))),
            (V{"les_pin", "les_new", "les_old"}));
  EXPECT_EQ(ids(*db().list_lessons(FolderFilter(std::optional<std::string>("fld_a")))),
            V{"les_in"});
  // The listing's text, written row by row over one reused record, is the list's own text.
  for (const FolderFilter& filter : {FolderFilter(), FolderFilter(std::optional<std::string>()),
                                     FolderFilter(std::optional<std::string>("fld_a"))})
    EXPECT_EQ(*db().list_lessons_json(filter), lessons_json(*db().list_lessons(filter)));
  // Pinning leaves the update time alone.
  EXPECT_EQ((*db().get_lesson("les_pin"))->updated_at_ms, 50);
}

// Two lessons are trashed at 1000 and 2000 to check the order and times of the trash list.
TEST_F(IndexDbTest, TrashAndRestore) {
  put(lesson("les_1", "Một"));
  put(lesson("les_2", "Hai"));
  ASSERT_TRUE(db().trash_lesson("les_1", 1000));
  ASSERT_TRUE(db().trash_lesson("les_2", 2000));

  // Trashing a lesson already in the trash is E_NOT_FOUND, as for an unknown id.
  auto again = db().trash_lesson("les_1", 3000);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(again.error().message, "Không tìm thấy sổ để chuyển vào Thùng rác");
  EXPECT_EQ(code(db().trash_lesson("les_unknown", 1)), ErrorCode::E_NOT_FOUND);

  auto trash = *db().list_trash();
  // The trash lists the most recently trashed first.
  EXPECT_EQ(ids(trash), (std::vector<std::string>{"les_2", "les_1"}));
  EXPECT_EQ(trash[1].trashed_at_ms, 1000);
  // Purge time is trash time plus 2,592,000,000 ms, thirty days; trashed lessons also drop out of
  // search.
  EXPECT_EQ(trash[1].purge_after_ms, 1000 + 2'592'000'000);
  EXPECT_TRUE(found("mot").empty());

  ASSERT_TRUE(db().restore_lesson("les_1"));
  auto back = *db().get_lesson("les_1");
  EXPECT_FALSE(back->is_trashed);
  EXPECT_EQ(back->trashed_at_ms, std::nullopt);
  EXPECT_EQ(back->purge_after_ms, std::nullopt);
  // Restoring a lesson not in the trash is E_NOT_FOUND with its own message.
  auto not_trashed = db().restore_lesson("les_1");
  ASSERT_FALSE(not_trashed);
  EXPECT_EQ(not_trashed.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(not_trashed.error().message, "Sổ không nằm trong Thùng rác");
}

TEST_F(IndexDbTest, TrashExpiresExactlyThirtyDaysLater) {
  const std::int64_t t = 1'700'000'000'000;
  put(lesson("les_1", "Một"));
  ASSERT_TRUE(db().trash_lesson("les_1", t));
  // One millisecond before thirty days the lesson has not expired; at exactly thirty days it has,
  // so the bound is inclusive.
  EXPECT_TRUE(db().expired_trash_ids(t + 2'591'999'999)->empty());
  EXPECT_EQ(*db().expired_trash_ids(t + 2'592'000'000), std::vector<std::string>{"les_1"});
}

TEST_F(IndexDbTest, RemoveLessonRowTakesItsSearchTextAndAssets) {
  put(lesson("les_1", "Hình học"), "tam giác");
  put(lesson("les_2", "Hình vẽ"));
  ASSERT_TRUE(db().record_asset("les_1", std::string(64, 'b'), "png", "image/png", 10, 1));
  // Removing the row also removes its search row and its asset references, while the other lesson
  // stays searchable.
  ASSERT_TRUE(db().remove_lesson_row("les_1"));
  EXPECT_EQ(*db().get_lesson("les_1"), std::nullopt);
  EXPECT_EQ(found("hinh"), std::vector<std::string>{"les_2"});
  EXPECT_EQ(count("lessons_fts"), 1);
  EXPECT_EQ(count("asset_refs"), 0);
}

TEST_F(IndexDbTest, SearchRowsFollowTheirLessonWhenRowsAreReused) {
  // Removing the newest lesson frees its row number for the next one; the
  // search text of the new lesson must not pick up the old one's.
  put(lesson("les_a", "Hình học"));
  put(lesson("les_b", "Đại số"), "phương trình");
  ASSERT_TRUE(db().remove_lesson_row("les_b"));
  put(lesson("les_c", "Xác suất"));
  // Upserting les_a again must rewrite its own search row only, after les_c has taken the freed
  // row number.
  put(lesson("les_a", "Hình học không gian"));
  using V = std::vector<std::string>;
  EXPECT_EQ(found("xac suat"), V{"les_c"});
  EXPECT_EQ(found("phuong"), V{});
  EXPECT_EQ(found("hinh khong"), V{"les_a"});
  EXPECT_EQ(count("lessons_fts"), 2);
}

TEST_F(IndexDbTest, MovingALesson) {
  folder("fld_a", std::nullopt, "A");
  put(lesson("les_1", "Bài", std::nullopt, 100));
  // Moving sets both the folder and the update time.
  ASSERT_TRUE(db().set_lesson_folder("les_1", "fld_a", 700));
  auto row = *db().get_lesson("les_1");
  EXPECT_EQ(row->folder_id, "fld_a");
  EXPECT_EQ(row->updated_at_ms, 700);

  // An unknown folder is E_INPUT and leaves the lesson where it was; an unknown lesson is no
  // error; a malformed folder id is E_ID.
  auto unknown_folder = db().set_lesson_folder("les_1", "fld_none", 800);
  ASSERT_FALSE(unknown_folder);
  EXPECT_EQ(unknown_folder.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ((*db().get_lesson("les_1"))->folder_id, "fld_a");
  EXPECT_TRUE(db().set_lesson_folder("les_unknown", std::nullopt, 800));
  EXPECT_EQ(code(db().set_lesson_folder("les_1", "../x", 800)), ErrorCode::E_ID);
}

TEST_F(IndexDbTest, BadIdsAreRefusedBeforeAnyChange) {
  // Empty, containing a space or slash, a non-ASCII letter, or 129 characters long: each is
  // refused by every entry point tried.
  const std::string bad[] = {"", "les 1", "les/1", "lés", std::string(129, 'a')};
  for (const std::string& id : bad) {
    EXPECT_EQ(code(db().get_lesson(id)), ErrorCode::E_ID) << id;
    EXPECT_EQ(code(db().upsert_lesson(lesson(id, "Bài"), "")), ErrorCode::E_ID) << id;
    EXPECT_EQ(code(db().create_folder(id, std::nullopt, "A", 1)), ErrorCode::E_ID) << id;
    EXPECT_EQ(code(db().add_roster_name(id, "", "An", 1)), ErrorCode::E_ID) << id;
  }
  // A malformed folder id inside the lesson is refused as E_ID too.
  EXPECT_EQ(code(db().upsert_lesson(lesson("les_1", "Bài", "fld x"), "")), ErrorCode::E_ID);
  // Nothing was written to any of the three tables.
  EXPECT_EQ(count("lessons_index") + count("folders") + count("classroom_rosters"), 0);
}

// ---------------------------------------------------------------------------
// Search

TEST(FtsQuery, BuildsQuotedPrefixTerms) {
  struct Case {
    const char* query;
    std::optional<std::string> want;
  };
  // Each word is quoted and given a prefix star, and words are joined with AND. Đ and đ become D
  // and d while other accents stay. Quotes, colons, brackets, minus and caret only split words, OR
  // and NEAR become plain terms, only the first eight words are kept, and a query with no word
  // gives nullopt.
  const Case cases[] = {
      {"", std::nullopt},
      {"  \t ,.;!?  ", std::nullopt},
      {"Đường tròn", R"("Dường"* AND "tròn"*)"},
      {"đạo hàm", R"("dạo"* AND "hàm"*)"},
      // Nothing the user types becomes an operator, column or grouping.
      {R"(a"b)", R"("a"* AND "b"*)"},
      {"title:x", R"("title"* AND "x"*)"},
      {"NEAR(a b, 2)", R"("NEAR"* AND "a"* AND "b"* AND "2"*)"},
      {"-x OR ^y*", R"("x"* AND "OR"* AND "y"*)"},
      {"{title text_preview}: z", R"("title"* AND "text"* AND "preview"* AND "z"*)"},
      // A decomposed "ê" stays inside its word; a lone mark starts none.
      {"tie\u0302n", "\"tie\u0302n\"*"},
      {"\u0302 \u0301", std::nullopt},
      {"x²+y²", R"("x²"* AND "y²"*)"},
      {"Привет мир", R"("Привет"* AND "мир"*)"},
      {"数学、幾何", R"("数学"* AND "幾何"*)"},
      {"1 2 3 4 5 6 7 8 9", R"("1"* AND "2"* AND "3"* AND "4"* AND "5"* AND "6"* AND "7"* AND "8"*)"},
      // Malformed UTF-8 separates words.
      {"a\xC0\xAF" "b\xED\xA0\x80" "c\xE1\xBA", R"("a"* AND "b"* AND "c"*)"},
  };
  // The query is printed with each failure, so a failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(build_fts_query(c.query), c.want) << c.query;
}

TEST_F(IndexDbTest, SearchIgnoresAccentsCaseAndTheBarredD) {
  put(lesson("les_1", "Định lý Pi-ta-go"), "Đường trung bình của tam giác");
  put(lesson("les_2", "Hàm số bậc hai"), "đồ thị parabol");
  put(lesson("les_3", "Bài tập về nhà"));

  using V = std::vector<std::string>;
  EXPECT_EQ(found("dinh ly"), V{"les_1"});
  EXPECT_EQ(found("DUONG TRUNG binh"), V{"les_1"});
  // đương matches Đường: case, tone marks and the barred d are all folded away.
  EXPECT_EQ(found("đương"), V{"les_1"});
  EXPECT_EQ(found("do thi"), V{"les_2"});
  EXPECT_EQ(found("ham so ba"), V{"les_2"});
  // The decomposed query, with separate combining marks, matches the composed title.
  EXPECT_EQ(found("ta\u0302\u0323p ve\u0302\u0300"), V{"les_3"});  // decomposed "tập về"
  // Terms are ANDed, so words from two different lessons match neither.
  EXPECT_EQ(found("dinh ham"), V{});
  EXPECT_EQ(found("  "), V{});
}

TEST_F(IndexDbTest, SearchUsesOnlyTheFirstEightWords) {
  put(lesson("les_1", "một hai ba bốn năm sáu bảy tám"));
  // The ninth word is missing from the title yet the lesson is found, because only the first eight
  // words are used.
  EXPECT_EQ(found("mot hai ba bon nam sau bay tam chin"), std::vector<std::string>{"les_1"});
  // Changing the eighth word makes the search fail, showing that word is still used.
  EXPECT_TRUE(found("mot hai ba bon nam sau bay chin").empty());
}

TEST_F(IndexDbTest, BlankQueryDoesNotTouchTheDatabase) {
  // With the search table dropped, any statement against it fails; a blank query still succeeds,
  // so it runs no statement.
  ASSERT_TRUE(db().exec("DROP TABLE lessons_fts"));
  auto blank = db().search(" \t, ", 50);
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->empty());
  EXPECT_FALSE(db().search("x", 50));
}

TEST_F(IndexDbTest, HostileQueriesNeitherFailNorWidenTheMatch) {
  put(lesson("les_p", "Phương trình"), "bậc hai một ẩn");
  put(lesson("les_h", "Hình học"), "không gian");
  put(lesson("les_n", "Near và far"), "title lesson");
  using V = std::set<std::string>;
  struct Case {
    const char* query;
    V want;
  };
  // Operators, column names, grouping and quotes lose their meaning and only split words. So -hinh
  // finds les_h, phuong OR hinh finds nothing because OR becomes a term, and {title}:far becomes
  // two plain words.
  const Case cases[] = {
      {"\"", {}},
      {"\"\"", {}},
      {"*", {}},
      {"phuong\"", {"les_p"}},
      {"phuong*", {"les_p"}},
      {"phuong OR hinh", {}},
      {"phuong NOT hinh", {}},
      {"-hinh", {"les_h"}},
      {"title:phuong", {}},
      {"text_preview:khong", {}},
      {"lesson_id:les", {}},
      {"(phuong)", {"les_p"}},
      {"^hinh", {"les_h"}},
      {"NEAR(phuong hinh)", {}},
      {"near", {"les_n"}},
      {"{title}:far", {"les_n"}},  // two plain words, both in les_n
      {"hinh + gian", {"les_h"}},
      {"'; DROP TABLE lessons_index; --", {}},
  };
  for (const Case& c : cases) {
    auto rows = db().search(c.query, 50);
    // Not one of these queries may make search fail.
    ASSERT_TRUE(rows) << c.query << ": " << rows.error().text();
    std::vector<std::string> got = ids(*rows);
    EXPECT_EQ(V(got.begin(), got.end()), c.want) << c.query;
  }
  // The query text containing DROP TABLE left the lessons table and its rows in place.
  EXPECT_EQ(count("lessons_index"), 3);
}

TEST_F(IndexDbTest, SearchSkipsTrashAndHonoursTheLimit) {
  for (int i = 0; i < 5; ++i) put(lesson("les_" + std::to_string(i), "Ôn tập"));
  ASSERT_TRUE(db().trash_lesson("les_0", 1));
  // Five lessons match, but the trashed one is skipped, leaving four.
  auto all = found("on tap");
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(std::count(all.begin(), all.end(), "les_0"), 0);
  // The limit caps the number of rows returned.
  EXPECT_EQ(found("on tap", 2).size(), 2u);
}

// ---------------------------------------------------------------------------
// Roster

TEST_F(IndexDbTest, RosterNameAndClassRules) {
  struct Case {
    std::string name;
    bool ok;
  };
  // 60 three-byte letters pass and 61 fail; padding is trimmed; a name that is only blanks is
  // refused.
  const Case cases[] = {
      {repeat("Ữ", 60), true},
      {repeat("Ữ", 61), false},
      {"  An  ", true},
      {" \t ", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    auto added = db().add_roster_name("r" + std::to_string(n), "9A", c.name, n);
    EXPECT_EQ(bool(added), c.ok) << c.name;
    if (!added) {
      EXPECT_EQ(added.error().message, "Tên học sinh phải từ 1 đến 60 ký tự");
    }
  }
  auto roster = *db().list_roster("9A");
  ASSERT_EQ(roster.size(), 2u);
  // The accepted padded name is stored trimmed.
  EXPECT_EQ(roster[1].display_name, "An");

  // A blank class label is stored as Mac dinh.
  ASSERT_TRUE(db().add_roster_name("r_blank", "   ", "Bình", 1));
  auto defaults = *db().list_roster("Mac dinh");
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(defaults[0].class_label, "Mac dinh");

  // Reusing an existing id in another class breaks a constraint and gets the generic constraint
  // message.
  auto dup = db().add_roster_name("r_blank", "9A", "Chi", 1);
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ(dup.error().message, "Dữ liệu vi phạm ràng buộc thư viện");
}

TEST_F(IndexDbTest, ClassHoldsAtMostOneHundredNames) {
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(db().add_roster_name("r" + std::to_string(i), "10A1", "Học sinh", i));
  // The class label is trimmed before counting, so " 10A1 " counts against 10A1's hundred.
  auto full = db().add_roster_name("r100", " 10A1 ", "Thừa", 100);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "Mỗi lớp tối đa 100 tên");
  // The refused id can still be used in another class, since the refused call wrote nothing.
  EXPECT_TRUE(db().add_roster_name("r100", "10A2", "Khác lớp", 100));
  EXPECT_EQ(db().list_roster("10A1")->size(), 100u);
}

TEST_F(IndexDbTest, PickMarkAndRemoval) {
  ASSERT_TRUE(db().add_roster_name("r1", "9A", "An", 1));
  ASSERT_TRUE(db().add_roster_name("r2", "9A", "Bình", 2));
  // Each pick adds one to the count and sets the last pick time; an unknown id is no error.
  ASSERT_TRUE(db().mark_picked("r1", 50));
  ASSERT_TRUE(db().mark_picked("r1", 60));
  ASSERT_TRUE(db().mark_picked("r_unknown", 60));
  auto roster = *db().list_roster("9A");
  EXPECT_EQ(roster[0].pick_count, 2);
  EXPECT_EQ(roster[0].last_picked_ms, 60);
  EXPECT_EQ(roster[1].last_picked_ms, std::nullopt);
  ASSERT_TRUE(db().delete_roster_name("r1"));
  // Deleting an unknown id is no error either.
  ASSERT_TRUE(db().delete_roster_name("r_unknown"));
  EXPECT_EQ(db().list_roster("9A")->size(), 1u);
}

// ---------------------------------------------------------------------------
// Other tables

TEST_F(IndexDbTest, AssetKindFollowsTheMimeType) {
  put(lesson("les_1", "Bài"));
  struct Case {
    const char* mime;
    const char* kind;
  };
  // The kind depends on the MIME type as shown: application/pdfx, image without a subtype, an
  // empty type and text/html all become slide.
  const Case cases[] = {
      {"image/png", "image"},         {"application/pdf", "pdf"},
      {"application/pdfx", "slide"},  {"model/gltf-binary", "model3d"},
      {"video/mp4", "video"},         {"image", "slide"},
      {"", "slide"},                  {"text/html", "slide"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case uses its own 64-character hash, all one letter, so rows never collide.
    std::string hash(64, static_cast<char>('a' + n++));
    ASSERT_TRUE(db().record_asset("les_1", hash, "bin", c.mime, 5, 1)) << c.mime;
    // A second record for the same hash is ignored: kind and size stay as first recorded.
    ASSERT_TRUE(db().record_asset("les_1", hash, "bin", "image/png", 9, 2));  // ignored
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db().handle(), "SELECT kind, size_bytes FROM asset_refs WHERE asset_hash = ?1",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), c.kind) << c.mime;
    EXPECT_EQ(sqlite3_column_int64(stmt, 1), 5);
    sqlite3_finalize(stmt);
  }
  // Recording an asset for a lesson that does not exist fails.
  EXPECT_FALSE(db().record_asset("les_none", std::string(64, 'z'), "png", "image/png", 1, 1));
}

TEST_F(IndexDbTest, KeyValueSettings) {
  EXPECT_EQ(*db().kv_get("telemetry.enabled"), std::nullopt);
  ASSERT_TRUE(db().kv_set("telemetry.enabled", "1", 10));
  // A second set of the same key overwrites it, leaving one row.
  ASSERT_TRUE(db().kv_set("telemetry.enabled", "0", 20));
  EXPECT_EQ(*db().kv_get("telemetry.enabled"), "0");
  EXPECT_EQ(count("app_kv"), 1);
}

TEST_F(IndexDbTest, TelemetryQueue) {
  const std::string install(16, 'f');
  ASSERT_TRUE(db().telemetry_insert("ev_1", "app_install", install, "macos", "2.0.0", "{}", 1));
  ASSERT_TRUE(db().telemetry_insert("ev_2", "first_stroke_aha", install, "macos", "2.0.0", "{}", 2));
  // An event name the queue does not know is refused.
  EXPECT_FALSE(db().telemetry_insert("ev_3", "made_up", install, "macos", "2.0.0", "{}", 3));
  // Marks one event sent directly in SQL; with one of the two sent, telemetry_counts returns 1 and
  // 1.
  ASSERT_TRUE(db().exec("UPDATE telemetry_queue SET sent_at_ms = 5 WHERE event_id = 'ev_1'"));
  EXPECT_TRUE(*db().telemetry_has_event("app_install"));
  EXPECT_FALSE(*db().telemetry_has_event("pdf_export_done"));
  EXPECT_EQ(*db().telemetry_counts(), (std::pair<std::int64_t, std::int64_t>(1, 1)));
}

TEST_F(IndexDbTest, TableCountAcceptsOnlyTheUserTables) {
  // Only exact names of user tables pass: internal tables, injected SQL, an empty name and wrong
  // case are all refused.
  for (const char* bad : {"schema_migrations", "lessons_index; DROP TABLE folders", "", "APP_KV"}) {
    auto n = db().table_count(bad);
    ASSERT_FALSE(n) << bad;
    EXPECT_EQ(n.error().code, ErrorCode::E_INPUT);
    EXPECT_EQ(n.error().message, "Bảng không hợp lệ");
  }
  put(lesson("les_1", "Bài"));
  auto counts = *db().user_row_counts();
  // user_row_counts lists every user table in this fixed order.
  std::vector<std::pair<std::string, std::int64_t>> want = {
      {"folders", 0},     {"lessons_index", 1},     {"lessons_fts", 1},
      {"asset_refs", 0},  {"ai_analyses", 0},       {"classroom_rosters", 0},
      {"telemetry_queue", 0}, {"app_kv", 0}};
  EXPECT_EQ(counts, want);
}

// A missing file, such as an absent WAL, gives an empty string.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(IndexDbTest, WipeEmptiesUserTablesAndLeavesNoTextInTheFile) {
  // The same data is written and wiped twice, keeping settings and then not; the second round can
  // reuse the ids only because the first wipe emptied the tables.
  for (bool keep_settings : {true, false}) {
    folder("fld_a", std::nullopt, "Thư mục");
    for (int i = 0; i < 30; ++i)
      put(lesson("les_" + std::to_string(i), "Bài", "fld_a"), "zyxwordsecret " + repeat("đệm ", 300));
    ASSERT_TRUE(db().add_roster_name("r1", "9A", "Quxnamesecret", 1));
    ASSERT_TRUE(db().kv_set("ai.cloud_consent", "1", 1));

    ASSERT_TRUE(db().wipe_user_data(keep_settings));
    auto counts = db().user_row_counts();
    ASSERT_TRUE(counts);
    // Only app_kv may keep its one row, and only when settings are kept.
    for (const auto& [table, n] : *counts)
      EXPECT_EQ(n, table == "app_kv" && keep_settings ? 1 : 0) << table;
    fs::path file = dir_.path() / "data" / "index.sqlite";
    // The WAL file is read as well, since recent pages may sit there instead of in the main file.
    std::string bytes = file_bytes(file) + file_bytes(file.string() + "-wal");
    EXPECT_EQ(bytes.find("zyxwordsecret"), std::string::npos);
    EXPECT_EQ(bytes.find("Quxnamesecret"), std::string::npos);
  }
}

TEST_F(IndexDbTest, JsonMembersKeepTheirOrder) {
  folder("fld_a", std::nullopt, "A");
  put(lesson("les_1", "Bài", "fld_a"));
  // get_lesson's row is converted with to_json into an ordered_json, so keys keep the order
  // written.
  nlohmann::ordered_json meta = **db().get_lesson("les_1");
  std::vector<std::string> keys;
  for (const auto& [k, v] : meta.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "folderId", "title", "boardMode", "paperPreset", "pageCount",
                      "strokeCount", "assetBytes", "checksumSha256", "isPinned", "isTrashed",
                      "trashedAtMs", "purgeAfterMs", "createdAtMs", "updatedAtMs"}));
  // Unset optionals are written as null rather than left out.
  EXPECT_TRUE(meta["trashedAtMs"].is_null());
  EXPECT_EQ(meta["isPinned"], false);

  nlohmann::ordered_json f = db().list_folders()->front();
  // updatedAtMs 5 comes from the folder helper; an unset parent and colour are written as null.
  EXPECT_EQ(f.dump(), R"({"id":"fld_a","parentId":null,"name":"A","depth":1,"colorToken":null,)"
                      R"("sortOrder":0,"updatedAtMs":5})");
  ASSERT_TRUE(db().add_roster_name("r1", "9A", "An", 1));
  nlohmann::ordered_json r = db().list_roster("9A")->front();
  EXPECT_EQ(r.dump(), R"({"id":"r1","classLabel":"9A","displayName":"An","pickCount":0,)"
                      R"("lastPickedMs":null})");
}

// Long lists are written as text without the DOM; the text must be exactly what the DOM dumps,
// escapes and bytes that are not UTF-8 included.
TEST(LessonListText, EqualsTheDomDump) {
  // An empty list is written as [] with no whitespace.
  EXPECT_EQ(lessons_json({}), "[]");
  std::vector<LessonMeta> list;
  // Titles cover quotes and backslashes, every short escape, an embedded NUL (hence the explicit
  // length 7), other control bytes, invalid UTF-8, a character beyond the BMP and the empty
  // string.
  for (const std::string& title : std::vector<std::string>{"Toán 12 — Hình chóp S.ABCD & \"Thể tích\"", "a\\b/c\td\ne\rf\bg\fh",
                            std::string("nul\0x\x01\x1f", 7), "bad \xC3 byte \xFF end", "∫ 😀", ""}) {
    list.push_back(lesson("les_" + std::to_string(list.size()), title));
  }
  list[1].folder_id = "fld_a";
  list[2].is_pinned = true;
  list[3].is_trashed = true;
  list[3].trashed_at_ms = -5;
  // 9,007,199,254,740,993 is above 2^53, so a writer passing it through a double would print
  // another number.
  list[3].purge_after_ms = 9'007'199'254'740'993;
  list[4].page_count = 0;
  list[4].asset_bytes = 104'857'600;
  // The DOM dump uses error_handler_t::replace, so invalid bytes must become U+FFFD in both texts.
  EXPECT_EQ(lessons_json(list),
            nlohmann::ordered_json(list).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

TEST_F(IndexDbTest, ReopeningKeepsRowsAndStatementsWorkAfterAMove) {
  put(lesson("les_1", "Hình học"));
  ASSERT_EQ(found("hinh").size(), 1u);  // fills the statement cache
  // The moved-from optional is emptied and destroyed; the moved object must keep working with the
  // statements it cached.
  IndexDb moved = std::move(*db_);
  db_.reset();
  EXPECT_EQ(ids(*moved.search("hinh", 50)), std::vector<std::string>{"les_1"});
  // Opening the file again and move-assigning over the old object still shows the row, so it was
  // written to disk.
  moved = std::move(*IndexDb::open(dir_.path() / "data" / "index.sqlite"));
  EXPECT_EQ(ids(*moved.list_lessons(std::nullopt)), std::vector<std::string>{"les_1"});
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(Text, TrimCountAndCut) {
  // trim strips no-break, ideographic, tab and newline whitespace; a string of only such
  // characters becomes empty.
  EXPECT_EQ(text::trim("\u00A0 \tTên lớp\u3000\n"), "Tên lớp");
  EXPECT_EQ(text::trim(" \u2003 "), "");
  // char_count counts code points, so Nguyễn is 6, not its byte length.
  EXPECT_EQ(text::char_count("Nguyễn"), 6u);
  // cut_chars counts characters, and a limit above the length returns the text as is.
  EXPECT_EQ(text::cut_chars("ệệệ", 2), "ệệ");
  EXPECT_EQ(text::cut_chars("ab", 5), "ab");
  // fold_d changes only the barred d; the other tone marks stay.
  EXPECT_EQ(text::fold_d("Đội đua"), "Dội dua");
}

}  // namespace
}  // namespace tav
