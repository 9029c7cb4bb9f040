// Lesson, asset and picked-file commands through the dispatcher on a real
// application state.
#include <gtest/gtest.h>

#include <map>

#include "commands/registry.h"
#include "lesson_docs.h"
#include "platform/crypto.h"
#include "services/assets.h"

namespace fs = std::filesystem;
using namespace tav;
using namespace tav::commands;

namespace {

// Members are built in declaration order, and that order matters. state must exist before
// dispatcher, which binds to *state, and registry must be built before dispatcher refers to it.
// The open result is dereferenced unchecked, so a failed open would break every test.
struct FileCommands : ::testing::Test {
  TempDir tmp;
  std::unique_ptr<AppState> state = std::move(*AppState::open(tmp.path() / "data", std::make_unique<platform::MemorySecretStore>()));
  Registry registry = build_registry();
  Dispatcher dispatcher{registry, *state};

  // call sends the arguments as a JSON body with no headers. upload sends a raw body and answers
  // header lookups from the given map.
  Outcome call(std::string_view name, const OJson& args) {
    std::string body = args.dump();
    HeaderLookup none = [](std::string_view) { return std::optional<std::string>(); };
    return dispatcher.dispatch(Incoming{name, true, body, none});
  }
  Outcome upload(std::string_view name, std::string_view body, std::map<std::string, std::string> headers) {
    // The lambda captures the map by copy, so the lookup stays valid however long the dispatcher
    // keeps it. Lookups are exact-key, so header names must be given in lowercase.
    HeaderLookup lookup = [headers](std::string_view h) -> std::optional<std::string> {
      auto it = headers.find(std::string(h));
      return it == headers.end() ? std::nullopt : std::optional(it->second);
    };
    return dispatcher.dispatch(Incoming{name, false, std::string(body), lookup});
  }
  // Error outcomes also carry a JSON body, with code, message and detail, so both kinds can be
  // parsed here.
  OJson json(const Outcome& out) {
    EXPECT_TRUE(out.kind == Outcome::json || out.kind == Outcome::error) << out.body;
    return OJson::parse(out.body);
  }
  fs::path lesson(const std::string& id) { return state->data_dir / "lessons" / id; }
};

}  // namespace

// The save reply is compared field by field. It holds the SHA-256 of the exact text sent and
// strokeCount 2, the count built into lesson_doc.
TEST_F(FileCommands, LessonSaveOpenAndHistoryReplies) {
  std::string doc = lesson_doc("les_a", "a", 2);
  std::int64_t before = now_ms();
  OJson saved = json(call("lesson_save", {{"id", "les_a"}, {"json", doc}}));
  std::int64_t after = now_ms();
  // The save time is the clock's during the call, not the document's own updatedAtMs.
  ASSERT_TRUE(saved["savedAtMs"].is_number_integer()) << saved.dump();
  std::int64_t saved_at = saved["savedAtMs"];
  EXPECT_GE(saved_at, before);
  EXPECT_LE(saved_at, after);
  EXPECT_EQ(saved.dump(), OJson({{"checksumSha256", platform::sha256_hex(doc)},
                                 {"savedAtMs", saved_at},
                                 {"strokeCount", 2}})
                              .dump());
  // The document opens unchanged, with no migration or recovery and no dropped assets.
  OJson opened = json(call("lesson_open", {{"id", "les_a"}}));
  EXPECT_EQ(opened.dump(),
            OJson({{"json", doc}, {"migratedFrom", nullptr}, {"recoveredFrom", nullptr}, {"droppedAssets", 0}}).dump());
  // After one save there is no previous version. current's updatedAtMs is the document's own
  // value, not the save time.
  OJson history = json(call("lesson_save_history", {{"id", "les_a"}}));
  EXPECT_EQ(history["previous"], nullptr);
  EXPECT_EQ(history["current"].dump(), OJson({{"updatedAtMs", 1700000000000},
                                              {"pageCount", 1},
                                              {"strokeCount", 2},
                                              {"sizeBytes", doc.size()},
                                              {"checksumSha256", platform::sha256_hex(doc)}})
                                           .dump());
  OJson missing = json(call("lesson_open", {{"id", "les_none"}}));
  EXPECT_EQ(missing["code"], "E_NOT_FOUND");
  // With nothing in the trash, the purge returns an empty array.
  EXPECT_EQ(json(call("trash_purge_expired", OJson::object())), OJson::array());
}

// The extension is stored lowercased, and the hash is taken over the raw bytes.
TEST_F(FileCommands, AssetPutRecordsOnlyForIndexedLessons) {
  std::string bytes = "\x89PNG body";
  OJson ref = json(upload("asset_put", bytes, {{"x-lesson-id", "les_new"}, {"x-ext", "PNG"}}));
  EXPECT_EQ(ref.dump(), OJson({{"assetHash", platform::sha256_hex(bytes)},
                               {"ext", "png"},
                               {"mime", "image/png"},
                               {"bytes", bytes.size()}})
                            .dump());
  // The file is written even for a lesson that was never saved, but no asset_refs row is added for
  // it.
  EXPECT_TRUE(fs::exists(lesson("les_new") / "assets" / (platform::sha256_hex(bytes) + ".png")));
  EXPECT_EQ(*(*state->db())->table_count("asset_refs"), 0) << "a lesson never saved has no row";

  ASSERT_EQ(call("lesson_save", {{"id", "les_a"}, {"json", lesson_doc("les_a", "a")}}).kind, Outcome::json);
  json(upload("asset_put", bytes, {{"x-lesson-id", "les_a"}, {"x-ext", "png"}}));
  // Putting the same bytes twice into an indexed lesson still leaves one row.
  json(upload("asset_put", bytes, {{"x-lesson-id", "les_a"}, {"x-ext", "png"}}));
  EXPECT_EQ(*(*state->db())->table_count("asset_refs"), 1);

  Outcome read = call("asset_read", {{"lessonId", "les_a"}, {"hash", ref["assetHash"]}, {"ext", "png"}});
  ASSERT_EQ(read.kind, Outcome::bytes);
  EXPECT_EQ(read.body, bytes);

  std::string upper_hash = ref["assetHash"];
  for (char& c : upper_hash) c = static_cast<char>(std::toupper(c));
  // Each Case runs its command while the array is built, before the loop checks the codes.
  struct Case {
    Outcome out;
    const char* code;
  } refused[] = {
      {upload("asset_put", bytes, {{"x-lesson-id", "../x"}, {"x-ext", "png"}}), "E_ID"},
      {upload("asset_put", bytes, {{"x-lesson-id", "les_a"}, {"x-ext", "p.ng"}}), "E_INPUT"},
      {upload("asset_put", bytes, {{"x-lesson-id", "les_a"}}), "E_INPUT"},
      {call("asset_put", OJson::object()), "E_INPUT"},
      {call("asset_read", {{"lessonId", "les_a"}, {"hash", upper_hash}, {"ext", "png"}}), "E_ID"},
      {call("asset_read", {{"lessonId", "les_a"}, {"hash", ref["assetHash"]}, {"ext", "PNG"}}), "E_NOT_FOUND"},
  };
  for (Case& c : refused) EXPECT_EQ(json(c.out)["code"], c.code) << c.out.body;
}

TEST_F(FileCommands, PickedFilesGoThroughTokens) {
  fs::path picked = tmp.path() / "Bài giảng.PDF";
  spit(picked, "%PDF-1.7");
  std::string read_token = *state->file_tokens.issue(picked, TokenMode::read);

  // A read token can be used more than once; it still works after import and after the second
  // read.
  for (int i = 0; i < 2; ++i) {
    Outcome read = call("file_read_picked", {{"token", read_token}});
    ASSERT_EQ(read.kind, Outcome::bytes);
    EXPECT_EQ(read.body, "%PDF-1.7");
  }
  OJson ref = json(call("import_picked_asset", {{"lessonId", "les_a"}, {"token", read_token}}));
  EXPECT_EQ(ref["ext"], "pdf");
  EXPECT_EQ(ref["mime"], "application/pdf");
  EXPECT_TRUE(fs::exists(lesson("les_a") / "assets" / (platform::sha256_hex("%PDF-1.7") + ".pdf")));

  fs::path out = tmp.path() / "export" / "out.pdf";
  std::string write_token = *state->file_tokens.issue(out, TokenMode::write);
  // A token used for the wrong kind of operation gets the same refusal in both directions.
  EXPECT_EQ(json(call("file_read_picked", {{"token", write_token}}))["message"], "Token tệp sai loại thao tác");
  EXPECT_EQ(json(upload("file_write_picked", "written", {{"x-token", read_token}}))["message"],
            "Token tệp sai loại thao tác");
  EXPECT_EQ(json(upload("file_write_picked", "written", {{"x-token", write_token}})), nullptr);
  EXPECT_EQ(slurp(out), "written");
  // A write token works once. The second write is refused and leaves the file as the first write
  // made it.
  EXPECT_EQ(json(upload("file_write_picked", "again", {{"x-token", write_token}}))["message"],
            "Token tệp không tồn tại hoặc đã dùng");
  EXPECT_EQ(slurp(out), "written");

  // The token outlives the file, so reading a deleted file gives E_NOT_FOUND, not a token error.
  fs::remove(picked);
  EXPECT_EQ(json(call("file_read_picked", {{"token", read_token}}))["code"], "E_NOT_FOUND");
  // Over the limit: a sparse file, so nothing is really written.
  fs::path big = tmp.path() / "big.bin";
  spit(big, "");
  // kMaxAssetBytes + 1 is refused, with maxMb 100 in the detail.
  fs::resize_file(big, assets::kMaxAssetBytes + 1);
  OJson too_big = json(call("file_read_picked", {{"token", *state->file_tokens.issue(big, TokenMode::read)}}));
  EXPECT_EQ(too_big["code"], "E_TOO_LARGE");
  EXPECT_EQ(too_big["message"], "Tệp vượt 100 MB");
  EXPECT_EQ(too_big["detail"]["maxMb"], 100.0);
}
