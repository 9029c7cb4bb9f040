// The library service on a real index file and real lesson files.
#include "services/library.h"

#include <gtest/gtest.h>

#include "lesson_docs.h"
#include "platform/crypto.h"
#include "services/text.h"

namespace fs = std::filesystem;
using namespace tav;
using storage::Json;

namespace {

constexpr std::int64_t kNow = 1'800'000'000'000;

struct Library : ::testing::Test {
  TempDir data;
  IndexDb db = std::move(*IndexDb::open(data.path() / "index.sqlite"));

  Result<library::SaveReceipt> save(const std::string& id, const std::string& json,
                                    std::optional<std::string> folder = {}, std::int64_t now = kNow) {
    return library::save(db, data.path(), id, json, folder, now);
  }
  std::optional<LessonMeta> row(const std::string& id) { return *db.get_lesson(id); }
  fs::path dir(const std::string& id) { return data.path() / "lessons" / id; }
};

}  // namespace

TEST_F(Library, SaveWritesTheFileAndTheIndexRow) {
  Json doc = Json::parse(lesson_doc("les_a", "  Phương trình bậc hai  ", 2));
  doc["mode"] = "infinite";
  doc["pages"].push_back({{"id", "pg_2"}, {"strokes", {1}}, {"name", "Bài tập"}});
  doc["infiniteBoard"] = {{"strokes", {1, 2}}, {"name", "Nháp"}};
  std::string json = storage::serialize(doc);
  spit(dir("les_a") / "assets" / "x.png", "12345");

  auto receipt = save("les_a", json);
  ASSERT_TRUE(receipt) << receipt.error().text();
  EXPECT_EQ(receipt->checksum_sha256, platform::sha256_hex(json));
  EXPECT_EQ(receipt->saved_at_ms, kNow);
  EXPECT_EQ(receipt->stroke_count, 5);

  auto meta = row("les_a");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, "Phương trình bậc hai");
  EXPECT_EQ(meta->board_mode, "infinite");
  EXPECT_EQ(meta->paper_preset, "grid_5mm");
  EXPECT_EQ(meta->page_count, 2);
  EXPECT_EQ(meta->stroke_count, 5);
  EXPECT_EQ(meta->asset_bytes, 5);
  EXPECT_EQ(meta->checksum_sha256, receipt->checksum_sha256);
  EXPECT_EQ(meta->created_at_ms, kNow);
  EXPECT_EQ(db.search("nhap", 50)->size(), 1u) << "the infinite board's name is searchable";
}

TEST_F(Library, FolderIsKeptUnlessGivenAndAMissingFolderFilesAtTheTop) {
  ASSERT_TRUE(db.create_folder("fld_a", std::nullopt, "Lớp 9", kNow));
  ASSERT_TRUE(save("les_a", lesson_doc("les_a", "a")));
  EXPECT_FALSE(row("les_a")->folder_id);
  ASSERT_TRUE(db.set_lesson_folder("les_a", "fld_a", kNow));
  ASSERT_TRUE(db.pin_lesson("les_a", true));
  ASSERT_TRUE(save("les_a", lesson_doc("les_a", "b"), std::nullopt, kNow + 5));
  auto meta = row("les_a");
  EXPECT_EQ(meta->folder_id, "fld_a");
  EXPECT_TRUE(meta->is_pinned);
  EXPECT_EQ(meta->created_at_ms, kNow);
  EXPECT_EQ(meta->updated_at_ms, kNow + 5);

  ASSERT_TRUE(save("les_b", lesson_doc("les_b", "b"), "fld_gone"));
  EXPECT_FALSE(row("les_b")->folder_id);
}

TEST_F(Library, TrashedLessonsAreNotSavedAndOnlyTheyAreDeletedForever) {
  std::string first = lesson_doc("les_a", "a");
  ASSERT_TRUE(save("les_a", first));
  auto not_trashed = library::delete_forever(db, data.path(), "les_a");
  ASSERT_FALSE(not_trashed);
  EXPECT_EQ(not_trashed.error().message, "Chỉ xoá vĩnh viễn sổ đã nằm trong Thùng rác");

  ASSERT_TRUE(db.trash_lesson("les_a", kNow));
  auto refused = save("les_a", lesson_doc("les_a", "b"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::E_INPUT);
  EXPECT_EQ(refused.error().message, "Sổ đang trong Thùng rác, hãy khôi phục trước khi sửa");
  EXPECT_EQ(slurp(dir("les_a") / "lesson.json"), first);

  ASSERT_TRUE(library::delete_forever(db, data.path(), "les_a"));
  EXPECT_FALSE(fs::exists(dir("les_a")));
  EXPECT_FALSE(row("les_a"));
  auto unknown = library::delete_forever(db, data.path(), "les_a");
  EXPECT_EQ(unknown.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_EQ(unknown.error().message, "Không tìm thấy sổ");
}

TEST_F(Library, PurgeRemovesOnlyExpiredTrash) {
  for (const char* id : {"les_old", "les_new", "les_kept"}) ASSERT_TRUE(save(id, lesson_doc(id, id)));
  ASSERT_TRUE(db.trash_lesson("les_old", kNow));
  ASSERT_TRUE(db.trash_lesson("les_new", kNow + 1));
  EXPECT_TRUE(library::purge_expired(db, data.path(), kNow + 1)->empty());

  auto purged = library::purge_expired(db, data.path(), kNow + kTrashKeepMs);
  ASSERT_TRUE(purged);
  EXPECT_EQ(*purged, std::vector<std::string>{"les_old"});
  EXPECT_FALSE(fs::exists(dir("les_old")));
  EXPECT_FALSE(row("les_old"));
  EXPECT_TRUE(row("les_new") && row("les_kept"));
  EXPECT_TRUE(fs::exists(dir("les_new")));
}

TEST_F(Library, OpeningAVersionOneLessonConvertsItOnceAndImportsItsNames) {
  std::string v1 = R"({"version":1,"id":"les_v1","title":"Cũ","pages":[{"texts":[{"text":"Định lý"}]}],
                       "classroom":{"picker":{"students":["Trâm"," Minh "]}}})";
  spit(dir("les_v1") / "lesson.json", v1);

  auto first = library::open(db, data.path(), "les_v1", kNow);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->migrated_from, 1u);
  EXPECT_EQ(slurp(dir("les_v1") / "lesson.json"), first->json) << "the conversion became the current file";
  EXPECT_EQ(slurp(dir("les_v1") / "lesson.prev.json"), v1);
  EXPECT_TRUE(fs::exists(dir("les_v1") / "lesson.v1.bak.json"));
  auto roster = db.list_roster("Mac dinh");
  ASSERT_EQ(roster->size(), 2u);
  // "r" and the first 16 hex digits of SHA-256("Trâm"), worked out once outside the code.
  EXPECT_EQ((*roster)[0].id, "rade7e04a891b7f63");
  auto meta = row("les_v1");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, "Cũ");
  EXPECT_EQ(meta->checksum_sha256, platform::sha256_hex(first->json));
  EXPECT_EQ(db.search("dinh ly", 50)->size(), 1u);

  auto second = library::open(db, data.path(), "les_v1", kNow + 1);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->migrated_from);
  EXPECT_EQ(db.list_roster("Mac dinh")->size(), 2u);
  EXPECT_EQ(row("les_v1")->updated_at_ms, kNow) << "an ordinary open leaves the row alone";

  // Converting the same names again (say, from the backup) skips them.
  fs::remove(dir("les_v1") / "lesson.json");
  fs::remove(dir("les_v1") / "lesson.prev.json");
  spit(dir("les_v1") / "lesson.json", v1);
  ASSERT_TRUE(library::open(db, data.path(), "les_v1", kNow + 2));
  EXPECT_EQ(db.list_roster("Mac dinh")->size(), 2u);
}

TEST_F(Library, ReindexGivesLessonsOnDiskTheirRowsBack) {
  ASSERT_TRUE(save("les_a", lesson_doc("les_a", "a")));
  spit(dir("les_copied") / "lesson.json", lesson_doc("les_copied", "copied"));
  spit(dir("les_broken") / "lesson.json", "{");
  auto count = library::reindex(db, data.path(), kNow + 9);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 1u);
  auto meta = row("les_copied");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, "copied");
  EXPECT_EQ(meta->created_at_ms, kNow + 9);
  EXPECT_FALSE(row("les_broken"));
  EXPECT_EQ(row("les_a")->updated_at_ms, kNow) << "indexed lessons are skipped";
}

TEST_F(Library, OpenOfMissingFilesKeepsTheRowAndRestoreReindexes) {
  std::string a = lesson_doc("les_a", "first title"), b = lesson_doc("les_a", "second title");
  ASSERT_TRUE(save("les_a", a));
  ASSERT_TRUE(save("les_a", b));
  auto restored = library::restore_prev(db, data.path(), "les_a", kNow + 1);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, a);
  EXPECT_EQ(row("les_a")->title, "first title");
  EXPECT_EQ(row("les_a")->checksum_sha256, platform::sha256_hex(a));
  EXPECT_EQ(*library::restore_prev(db, data.path(), "les_a", kNow + 2), b);

  fs::remove_all(dir("les_a"));
  auto gone = library::open(db, data.path(), "les_a", kNow);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, ErrorCode::E_NOT_FOUND);
  EXPECT_TRUE(row("les_a"));
}

TEST(MetaFromDoc, DerivedFieldsAndDefaults) {
  struct Case {
    const char* doc;
    const char* title;
    const char* mode;
    const char* paper;
    std::int64_t pages, strokes;
  } cases[] = {
      {R"({})", "Sổ chưa đặt tên", "paged", "white", 1, 0},
      {R"({"title":"   ","mode":"Infinite","pages":[]})", "Sổ chưa đặt tên", "paged", "white", 1, 0},
      {R"({"title":7,"pages":[{"paper":3,"strokes":[1]},{"paper":"dots_5mm","strokes":{}}]})", "Sổ chưa đặt tên",
       "paged", "white", 2, 1},
      {R"({"mode":"infinite","pages":"x","infiniteBoard":{"strokes":[1,2,3]}})", "Sổ chưa đặt tên", "infinite",
       "white", 1, 3},
  };
  for (const Case& c : cases) {
    LessonMeta m = library::meta_from_doc(FastJson(c.doc).root(), "les_a", std::nullopt, "sum", 9, std::nullopt, kNow);
    EXPECT_EQ(m.title, c.title) << c.doc;
    EXPECT_EQ(m.board_mode, c.mode) << c.doc;
    EXPECT_EQ(m.paper_preset, c.paper) << c.doc;
    EXPECT_EQ(m.page_count, c.pages) << c.doc;
    EXPECT_EQ(m.stroke_count, c.strokes) << c.doc;
  }
  std::string long_title(250, 'a');
  long_title.replace(0, 2, "đ");  // one character of two bytes
  LessonMeta m = library::meta_from_doc(FastJson(Json{{"title", long_title}}.dump()).root(), "les_a", std::nullopt, "sum", 9, std::nullopt, kNow);
  EXPECT_EQ(text::char_count(m.title), 200u);
  EXPECT_TRUE(m.title.starts_with("đ"));
}

TEST(TextPreview, BoardsInOrderThenTheInfiniteBoard) {
  Json doc = Json::parse(R"({
    "pages": [
      {"name": "Trang 1", "texts": [{"text": "a"}, {"text": 5}, {"x": 1}], "beautifiedItems": [{"text": "b"}],
       "slideContent": {"title": "c", "paragraphs": ["not indexed"]}},
      {"name": 3, "texts": "x"},
      "not a board"
    ],
    "infiniteBoard": {"name": "Vô hạn", "texts": [{"text": "d"}]},
    "title": "not part of the preview"
  })");
  EXPECT_EQ(library::text_preview(FastJson(doc.dump()).root()), "Trang 1 a b c Vô hạn d");
  EXPECT_EQ(library::text_preview(FastJson("{}").root()), "");
}
