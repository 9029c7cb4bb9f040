// Picking files: the desktop commands over a stand-in for the window's
// dialogs and the browser's /transfer endpoints give the same PickedFile for
// the same choice; a picked deck is imported and its pictures land on disk.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <fstream>

#include "loopback.h"
#include "platform/crypto.h"
#include "platform/dialogs.h"
#include "services/pptx.h"
#include "support/deck_builder.h"

namespace tav {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Kind = platform::DialogChoice::Kind;

// Answers every dialog with the prepared choice; a save takes the suggested
// name in `dir` as the user would, with the kind's extension added as the
// window's dialogs add it.
class FakeDialogs : public platform::FileDialogs {
 public:
  // open() returns this as it is; save() keeps only its kind and makes a fresh path.
  platform::DialogChoice next;
  fs::path save_dir;
  std::vector<std::string> seen;  // "open <filter>" / "save <filter> <name>"

  // Records the filter's name and returns the prepared choice, including cancelled and not_a_path
  // choices.
  Result<platform::DialogChoice> open(const platform::FileFilter& filter) override {
    seen.push_back("open " + filter.name);
    return next;
  }
  Result<platform::DialogChoice> save(const platform::FileFilter& filter, const std::string& name) override {
    seen.push_back("save " + filter.name + " " + name);
    if (next.kind != Kind::path) return next;
    // Any path in `next` is ignored: the save lands in save_dir under the suggested name, with the
    // filter's extension added by with_extension().
    return platform::DialogChoice{Kind::path, save_dir / platform::with_extension(name, filter.extensions)};
  }
};

// LoopbackTest supplies client_, auth(), tmp_ and state_; picks is the folder where chosen and
// saved files live.
class FilePick : public testing::LoopbackTest {
 protected:
  FakeDialogs dialogs;
  fs::path picks = tmp_ / "picks";

  void SetUp() override {
    LoopbackTest::SetUp();
    // The folder must exist before any case writes a chosen file into it.
    fs::create_directories(picks);
    dialogs.save_dir = picks;
  }
  httplib::Result ipc(const std::string& cmd, const Json& args) {
    // Desktop commands go through the /ipc/<cmd> route with the same auth headers the browser
    // routes use.
    return client_->Post(("/ipc/" + cmd).c_str(), auth(), args.dump(), "application/json");
  }
  // The answer without its token (tokens differ between the two ways).
  static std::string shown(const httplib::Result& r) {
    // Reduces an answer to a comparable string: "no answer" when there is none, the token length
    // checked and the token removed, errors as "CODE message", and anything else as compact JSON.
    if (!r) return "no answer";
    Json j = Json::parse(r->body);
    if (j.is_object() && j.contains("token")) {
      EXPECT_EQ(j["token"].get<std::string>().size(), 48u);
      j.erase("token");
    }
    if (j.is_object() && j.contains("code")) return j["code"].get<std::string>() + " " + j["message"].get<std::string>();
    return j.dump();
  }
};

TEST_F(FilePick, TheDesktopDialogsAndTheBrowserGiveTheSameResult) {
  std::string deck = "deck bytes";
  std::string long_name(200, 'a');
  struct Case {
    const char* what;
    bool save;
    std::string kind;
    std::string file_name;                     // open: the chosen file; save: defaultName
    std::optional<std::string> upload_header;  // x-file-name as the browser sends it
    std::string expected;
  };
  // Expected: the extension is lowercased but the name kept; a missing extension or an unknown
  // kind is refused; a name that is not UTF-8 is shown as "tệp"; a save drops ':', '/' and '?',
  // reports size 0, and cuts a 200-letter name to 120 letters before ".png".
  const Case cases[] = {
      {"capital extension", false, "presentation", "BAI GIANG.PPTX", "BAI%20GIANG.PPTX",
       R"({"ext":"pptx","name":"BAI GIANG.PPTX","size":10})"},
      {"no extension", false, "presentation", "BAI GIANG", "BAI%20GIANG",
       "E_INPUT Đuôi tệp không khớp loại đã chọn"},
      {"name not UTF-8", false, "image", "\xff\xfe.png", "%FF%FE.png", R"({"ext":"png","name":"tệp","size":10})"},
      {"save: forbidden characters", true, "backup", "Lớp 10: Đạo/hàm?", std::nullopt,
       R"({"ext":"tavellabackup","name":"Lớp 10 Đạohàm.tavellabackup","size":0})"},
      {"save: 200 letters, kind image", true, "image", long_name, std::nullopt,
       R"({"ext":"png","name":")" + std::string(120, 'a') + R"(.png","size":0})"},
      {"unknown kind", false, "exe", "a.exe", "a.exe", "E_INPUT Loại tệp không được hỗ trợ"},
  };
  // Installs the fake dialogs for this test; the browser routes never use them.
  platform::ScopedDialogs scoped(dialogs);
  for (const Case& c : cases) {
    std::string desktop, browser;
    if (c.save) {
      // The empty path is left for FakeDialogs::save to fill in.
      dialogs.next = {Kind::path, {}};
      desktop = shown(ipc("file_pick_save", {{"kind", c.kind}, {"defaultName", c.file_name}}));
      browser = shown(client_->Post("/transfer/save-slot", auth(),
                                    Json{{"kind", c.kind}, {"defaultName", c.file_name}}.dump(),
                                    "application/json"));
    } else {
      fs::path chosen = picks / c.file_name;
      // Every chosen file holds the 10-byte deck, which is why the expected size is 10.
      std::ofstream(chosen) << deck;
      dialogs.next = {Kind::path, chosen};
      desktop = shown(ipc("file_pick_open", {{"kind", c.kind}}));
      // The browser sends the name percent-encoded; every open case sets upload_header, so
      // dereferencing it is fine here.
      httplib::Headers h = auth({{"x-kind", c.kind}, {"x-file-name", *c.upload_header}});
      browser = shown(client_->Post("/transfer/upload", h, deck, "application/octet-stream"));
    }
    EXPECT_EQ(desktop, c.expected) << c.what;
    EXPECT_EQ(browser, c.expected) << c.what;
  }
  // Only the desktop calls reach the dialogs: the three open cases fill seen[0] to seen[2] and the
  // first save fills seen[3], whose name is already cleaned and has no extension.
  EXPECT_EQ(dialogs.seen.at(0), "open Trình chiếu");
  EXPECT_EQ(dialogs.seen.at(3), "save Sao lưu Tavella Lớp 10 Đạohàm");
}

TEST_F(FilePick, DesktopChoicesThatAreNoRegularFile) {
  platform::ScopedDialogs scoped(dialogs);
  fs::path fifo = picks / "pipe.pdf";
  // A FIFO and a folder both named like PDFs, so only the file type, not the name, can refuse
  // them.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(picks / "folder.pdf");
  struct Case {
    const char* what;
    platform::DialogChoice choice;
    std::string expected;
  };
  const Case cases[] = {
      {"cancelled", {Kind::cancelled, {}}, "null"},
      {"a FIFO", {Kind::path, fifo}, "E_UNSUPPORTED Không mở được tệp đã chọn"},
      {"a folder", {Kind::path, picks / "folder.pdf"}, "E_UNSUPPORTED Không mở được tệp đã chọn"},
      {"a device", {Kind::path, "/dev/null"}, "E_UNSUPPORTED Không mở được tệp đã chọn"},
      {"not a local path", {Kind::not_a_path, {}}, "E_UNSUPPORTED Không mở được tệp đã chọn"},
  };
  for (const Case& c : cases) {
    dialogs.next = c.choice;
    EXPECT_EQ(shown(ipc("file_pick_open", {{"kind", "pdf"}})), c.expected) << c.what;
    if (c.choice.kind == Kind::path) continue;  // a save keeps the suggested path
    EXPECT_EQ(shown(ipc("file_pick_save", {{"kind", "pdf"}, {"defaultName", "x"}})), c.expected) << c.what;
  }
  // The save lands at picks/pipe.pdf, which is the FIFO made above, so saving over an existing
  // file that is not a regular file is refused.
  dialogs.next = {Kind::path, fifo};
  auto save = [&](std::string name) {
    return shown(ipc("file_pick_save", {{"kind", "pdf"}, {"defaultName", name}}));
  };
  EXPECT_EQ(save("pipe.pdf"), "E_UNSUPPORTED Không mở được tệp đã chọn");
}

TEST_F(FilePick, WithoutAWindowPicksFailAtOnce) {
  // No ScopedDialogs here, so both commands find no window and fail.
  for (auto [cmd, args] : {std::pair{"file_pick_open", Json{{"kind", "pdf"}}},
                           std::pair{"file_pick_save", Json{{"kind", "pdf"}, {"defaultName", "x"}}}})
    EXPECT_EQ(shown(ipc(cmd, args)), "E_UNSUPPORTED Hộp chọn tệp chỉ có trong cửa sổ ứng dụng.") << cmd;
}

TEST_F(FilePick, AnUploadedDeckIsImportedWithItsPicturesOnDisk) {
  std::string png = "\x89PNG\r\n\x1a\n pixels";
  std::string jpeg = "\xff\xd8\xff\xe0 photo";
  fs::path deck = tmp_ / "deck.pptx";
  // Slide 2 is listed first and its rels name the PNG once, the JPEG twice, an EMF and an external
  // file: URL; the import must order slides by index and keep only the PNG and both JPEG
  // references.
  testing::DeckParts parts = {
      {"ppt/slides/slide2.xml", testing::slide_xml(testing::paras({"Hai"}))},
      {"ppt/slides/_rels/slide2.xml.rels",
       testing::rels_xml({{"../media/image1.png", ""}, {"../media/pic.jpeg", ""}, {"../media/pic.jpeg", ""},
                          {"../media/clip.emf", ""}, {"file:///etc/passwd", "External"}})},
      {"ppt/slides/slide1.xml", testing::slide_xml("")},
      {"ppt/media/image1.png", png},
      {"ppt/media/pic.jpeg", jpeg},
      {"ppt/media/clip.emf", "emf"}};
  testing::write_deck(deck, parts);
  std::string bytes = *platform::read_file(deck);
  auto up = client_->Post("/transfer/upload", auth({{"x-kind", "presentation"}, {"x-file-name", "d.pptx"}}),
                          bytes, "application/octet-stream");
  ASSERT_EQ(up->status, 200) << up->body;
  std::string token = Json::parse(up->body)["token"];

  // The upload's token is what links the uploaded bytes to the import.
  auto imported = ipc("import_presentation", {{"lessonId", "les_a"}, {"token", token}});
  ASSERT_EQ(imported->status, 200) << imported->body;
  Json j = Json::parse(imported->body);
  auto ref = [](const std::string& b, const std::string& ext, const std::string& mime) {
    return Json{{"assetHash", platform::sha256_hex(b)}, {"ext", ext}, {"mime", mime}, {"bytes", b.size()}};
  };
  // The slide with no text gets the title "Slide 1"; slide 2 takes its first paragraph as its
  // title, and the JPEG is reported with the extension "jpg".
  Json expected = {{"kind", "slides"},
                   {"slides",
                    {{{"index", 1}, {"title", "Slide 1"}, {"paragraphs", Json::array()}, {"images", Json::array()}},
                     {{"index", 2},
                      {"title", "Hai"},
                      {"paragraphs", {"Hai"}},
                      {"images", {ref(png, "png", "image/png"), ref(jpeg, "jpg", "image/jpeg"),
                                  ref(jpeg, "jpg", "image/jpeg")}}}}}};
  EXPECT_EQ(j, expected);
  // The raw body keeps members in insertion order (index before title), which a sorted re-dump
  // would not show.
  EXPECT_TRUE(imported->body.starts_with(R"({"kind":"slides","slides":[{"index":1,"title":)")) << imported->body;
  fs::path assets = state_->data_dir / "lessons" / "les_a" / "assets";
  EXPECT_EQ(*platform::read_file(assets / (platform::sha256_hex(png) + ".png")), png);
  EXPECT_EQ(*platform::read_file(assets / (platform::sha256_hex(jpeg) + ".jpg")), jpeg);
  // Two files: pictures are stored by content hash, so the repeated JPEG is written once and the
  // EMF not at all.
  EXPECT_EQ(std::distance(fs::directory_iterator(assets), fs::directory_iterator()), 2);
}

TEST_F(FilePick, ImportFailuresWriteNothing) {
  auto import = [&](const fs::path& file) {
    // Tokens are issued directly for read access, bypassing the upload route.
    auto token = state_->file_tokens.issue(file, TokenMode::read);
    return shown(ipc("import_presentation", {{"lessonId", "les_b"}, {"token", *token}}));
  };
  fs::path big = tmp_ / "big.pptx";
  std::ofstream(big).close();
  // resize_file makes a sparse file one byte over the limit, so the size check is tested without
  // writing 100 MB.
  fs::resize_file(big, pptx::kMaxFileBytes + 1);  // sparse
  EXPECT_EQ(import(big), "E_TOO_LARGE Tệp trình chiếu vượt 100 MB");

  fs::path none = tmp_ / "none.key";
  // A Keynote package with neither slides nor a preview PDF is unreadable.
  testing::write_deck(none, {{"Index/Document.iwa", "iwa"}});
  EXPECT_EQ(import(none), "E_INPUT " + pptx::unreadable().message);

  // The first slide's picture is fine, the second's too large: the declared
  // sizes fail the import before the first is stored.
  fs::path mixed = tmp_ / "mixed.pptx";
  testing::write_deck(mixed, {{"ppt/slides/slide1.xml", testing::slide_xml("")},
                              {"ppt/slides/_rels/slide1.xml.rels", testing::rels_xml({{"../media/a.png", ""}})},
                              {"ppt/slides/slide2.xml", testing::slide_xml("")},
                              {"ppt/slides/_rels/slide2.xml.rels", testing::rels_xml({{"../media/b.png", ""}})},
                              {"ppt/media/a.png", "small"},
                              {"ppt/media/b.png", std::string(pptx::kMaxPictureBytes + 1, 'b')}});
  EXPECT_EQ(import(mixed), "E_TOO_LARGE Tài nguyên vượt 100 MB");

  fs::path bad_pdf = tmp_ / "bad.key";
  testing::write_deck(bad_pdf, {{"QuickLook/Preview.pdf", "not a pdf"}});
  EXPECT_EQ(import(bad_pdf), "E_CORRUPT Bản xem trước Keynote hỏng");
  // None of the failed imports created the lesson folder.
  EXPECT_FALSE(fs::exists(state_->data_dir / "lessons" / "les_b"));

  fs::path keynote = tmp_ / "good.key";
  testing::write_deck(keynote, {{"QuickLook/Preview.pdf", "%PDF-1.4 pages"}});
  std::string pdf = "%PDF-1.4 pages";
  // shown() re-dumps the parsed reply with sorted keys, so the expected JSON is compared in sorted
  // form.
  EXPECT_EQ(import(keynote), Json({{"kind", "previewPdf"},
                                   {"asset", {{"assetHash", platform::sha256_hex(pdf)},
                                              {"bytes", pdf.size()},
                                              {"ext", "pdf"},
                                              {"mime", "application/pdf"}}}})
                                 .dump());
}

}  // namespace
}  // namespace tav
