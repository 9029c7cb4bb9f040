// The library, folder and roster commands through the dispatcher, on a real
// application state in a temporary data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "commands/registry.h"
#include "services/state.h"
#include "support.h"

namespace tav::commands {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary directory, a registry built for this fixture, and an AppState
// opened under dir_/"data" with an in-memory secret store; the dispatcher is built from that
// registry and state.
class LibraryCommandsTest : public ::testing::Test {
 protected:
  // The dispatcher is built from *state_, so the state must be opened and moved in first; a failed
  // open ends SetUp at the ASSERT, leaving dispatcher_ null.
  void SetUp() override {
    auto state = AppState::open(dir_ / "data", std::make_unique<platform::MemorySecretStore>());
    ASSERT_TRUE(state) << state.error().text();
    state_ = std::move(*state);
    dispatcher_ = std::make_unique<Dispatcher>(registry_, *state_);
  }
  void TearDown() override {
    // Dropping the dispatcher before the state undoes SetUp in reverse order.
    dispatcher_.reset();
    state_.reset();
  }

  Outcome call(std::string_view name, const OJson& args) {
    // Arguments travel as serialized JSON text, as a real request body would, and the header
    // lookup answers no value for every name.
    std::string body = args.dump();
    HeaderLookup none = [](std::string_view) { return std::optional<std::string>(); };
    return dispatcher_->dispatch(Incoming{name, true, body, none});
  }
  // The JSON reply of a call that must succeed.
  OJson ok(std::string_view name, const OJson& args) {
    Outcome out = call(name, args);
    // A wrong outcome is recorded but the test keeps going; the null OJson returned then fails the
    // caller's own checks instead of parsing an error body as a reply.
    EXPECT_EQ(out.kind, Outcome::json) << name << ": " << out.body;
    return out.kind == Outcome::json ? OJson::parse(out.body) : OJson();
  }
  // The AppError JSON of a call that must fail.
  OJson error(std::string_view name, const OJson& args) {
    Outcome out = call(name, args);
    EXPECT_EQ(out.kind, Outcome::error) << name << ": " << out.body;
    return out.kind == Outcome::error ? OJson::parse(out.body) : OJson();
  }

  void seed_lesson(const std::string& id, const std::string& title,
                   std::optional<std::string> folder = {}) {
    auto db = state_->db();
    ASSERT_TRUE(db);
    // Lessons are written straight into the database, bypassing the lesson commands, with a
    // checksum of 64 zero characters and fixed timestamps.
    LessonMeta meta{.id = id,
                    .folder_id = std::move(folder),
                    .title = title,
                    .board_mode = "paged",
                    .paper_preset = "white",
                    .checksum_sha256 = std::string(64, '0'),
                    .created_at_ms = 1,
                    .updated_at_ms = 1};
    // An ASSERT inside a void helper only returns from the helper, so a failed upsert leaves the
    // calling test running.
    ASSERT_TRUE((*db)->upsert_lesson(meta, ""));
  }

  tav::testing::TempDir dir_;
  Registry registry_ = build_registry();
  std::unique_ptr<AppState> state_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(LibraryCommandsTest, FoldersLessonsAndSearch) {
  // The surrounding spaces are trimmed from the name, and the id is "fld_" followed by 20
  // lowercase hex digits.
  OJson folder = ok("folder_create", {{"name", "  Hình học 9 "}});
  EXPECT_TRUE(std::regex_match(folder["id"].get<std::string>(), std::regex("fld_[0-9a-f]{20}")));
  EXPECT_EQ(folder["name"], "Hình học 9");
  EXPECT_TRUE(folder["parentId"].is_null());
  std::string fid = folder["id"];

  seed_lesson("les_top", "Đường tròn");
  seed_lesson("les_in", "Đường thẳng", fid);

  auto ids = [](const OJson& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m["id"]);
    return out;
  };
  using V = std::vector<std::string>;
  // With "all" false, an absent folderId and a null one both list only the top level; with "all"
  // true both lessons come back.
  EXPECT_EQ(ok("library_list", {{"all", true}}).size(), 2u);
  EXPECT_EQ(ids(ok("library_list", {{"folderId", nullptr}, {"all", false}})), V{"les_top"});
  EXPECT_EQ(ids(ok("library_list", {{"all", false}})), V{"les_top"});
  EXPECT_EQ(ids(ok("library_list", {{"folderId", fid}, {"all", false}})), V{"les_in"});
  // Unaccented "duong" matches both "Đường" titles, "duong tron" only the one holding both words,
  // and a query made of quote, OR and star yields an empty list rather than an error.
  EXPECT_EQ(ok("library_search", {{"query", "duong"}}).size(), 2u);
  EXPECT_EQ(ids(ok("library_search", {{"query", "duong tron"}})), V{"les_top"});
  EXPECT_EQ(ok("library_search", {{"query", "\" OR *"}}), OJson::array());

  EXPECT_TRUE(ok("lesson_move", {{"id", "les_top"}, {"folderId", fid}}).is_null());
  EXPECT_TRUE(ok("lesson_pin", {{"id", "les_top"}, {"pinned", true}}).is_null());
  OJson in_folder = ok("library_list", {{"folderId", fid}, {"all", false}});
  // The moved lesson is pinned, so it lists ahead of the lesson already in the folder.
  EXPECT_EQ(ids(in_folder), (V{"les_top", "les_in"}));
  EXPECT_EQ(in_folder[0]["isPinned"], true);

  EXPECT_TRUE(ok("folder_rename", {{"id", fid}, {"name", "Đại số"}}).is_null());
  EXPECT_EQ(ok("folder_list", OJson::object())[0]["name"], "Đại số");
  EXPECT_TRUE(ok("folder_delete", {{"id", fid}}).is_null());
  EXPECT_EQ(ok("folder_list", OJson::object()), OJson::array());
  // Deleting the folder keeps its two lessons, which now both list at the top level.
  EXPECT_EQ(ok("library_list", {{"all", false}}).size(), 2u);
}

TEST_F(LibraryCommandsTest, FolderDepthErrorCarriesItsDetail) {
  OJson parent = nullptr;
  // Each new folder nests under the previous id, giving four levels; the fifth is refused with
  // maxDepth 4 written as 4.0, and folder_list shows that nothing was created.
  for (int i = 0; i < 4; ++i) parent = ok("folder_create", {{"parentId", parent}, {"name", "A"}})["id"];
  EXPECT_EQ(error("folder_create", {{"parentId", parent}, {"name", "B"}}).dump(),
            R"({"code":"E_INPUT","message":"Thư mục chỉ lồng tối đa 4 cấp","retryable":false,)"
            R"("detail":{"maxDepth":4.0}})");
  EXPECT_EQ(ok("folder_list", OJson::object()).size(), 4u);
}

TEST_F(LibraryCommandsTest, TrashRoundTripAndItsLogLines) {
  seed_lesson("les_1", "Bài 1");
  EXPECT_TRUE(ok("lesson_trash", {{"id", "les_1"}}).is_null());
  EXPECT_EQ(error("lesson_trash", {{"id", "les_1"}})["code"], "E_NOT_FOUND");
  OJson trash = ok("trash_list", OJson::object());
  ASSERT_EQ(trash.size(), 1u);
  // 30 days × 86,400,000 ms per day = 2,592,000,000 ms between trashing and purging.
  EXPECT_EQ(trash[0]["purgeAfterMs"].get<std::int64_t>() - trash[0]["trashedAtMs"].get<std::int64_t>(),
            2'592'000'000);
  EXPECT_EQ(ok("library_search", {{"query", "bai"}}), OJson::array());
  EXPECT_TRUE(ok("lesson_untrash", {{"id", "les_1"}}).is_null());
  EXPECT_EQ(error("lesson_untrash", {{"id", "les_1"}})["code"], "E_NOT_FOUND");
  // A path-like id is refused with E_ID.
  EXPECT_EQ(error("lesson_trash", {{"id", "../les"}})["code"], "E_ID");

  // The log under data/logs records successful commands and failures with their codes alike.
  std::ifstream in(dir_ / "data" / "logs" / "app.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("lesson_trash"), std::string::npos);
  EXPECT_NE(log.find("E_NOT_FOUND"), std::string::npos);
  EXPECT_NE(log.find("lesson_untrash"), std::string::npos);
}

TEST_F(LibraryCommandsTest, RosterCommands) {
  // An empty classLabel files the student under "Mac dinh"; the name is trimmed and the id is "r"
  // plus 20 hex digits.
  EXPECT_TRUE(ok("roster_add", {{"classLabel", ""}, {"name", " An "}}).is_null());
  OJson roster = ok("roster_list", {{"classLabel", "Mac dinh"}});
  ASSERT_EQ(roster.size(), 1u);
  std::string rid = roster[0]["id"];
  EXPECT_TRUE(std::regex_match(rid, std::regex("r[0-9a-f]{20}")));
  EXPECT_EQ(roster[0]["displayName"], "An");

  EXPECT_TRUE(ok("roster_mark_picked", {{"id", rid}}).is_null());
  EXPECT_EQ(ok("roster_list", {{"classLabel", "Mac dinh"}})[0]["pickCount"], 1);
  EXPECT_EQ(error("roster_add", {{"classLabel", "9A"}, {"name", ""}})["message"],
            "Tên học sinh phải từ 1 đến 60 ký tự");
  EXPECT_TRUE(ok("roster_remove", {{"id", rid}}).is_null());
  EXPECT_EQ(ok("roster_list", {{"classLabel", "Mac dinh"}}), OJson::array());
}

TEST_F(LibraryCommandsTest, MistypedArgumentsAreRefusedBeforeAnyWork) {
  struct Case {
    const char* name;
    OJson args;
  };
  // Each case lacks a required argument or gives one of the wrong type, and all are answered as
  // bad_request, not as an AppError.
  const Case cases[] = {
      {"library_list", {{"folderId", nullptr}}},
      {"library_search", {{"query", 3}}},
      {"lesson_pin", {{"id", "les_1"}, {"pinned", "yes"}}},
      {"lesson_move", {{"folderId", "fld_1"}}},
      {"folder_create", {{"parentId", nullptr}}},
      {"roster_add", {{"name", "An"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.name, c.args).kind, Outcome::bad_request) << c.name;
}

}  // namespace
}  // namespace tav::commands
