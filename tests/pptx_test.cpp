// The presentation reader on decks built here: text from DrawingML
// paragraphs, the slides' order and pictures, Keynote packages, and the
// hostile archives that must fail as the one reader failure (or end one
// part's text) without touching anything outside the archive.
#include "services/pptx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "support.h"
#include "support/deck_builder.h"

namespace tav {
namespace {

using namespace tav::testing;
namespace fs = std::filesystem;

const std::string kStrictDrawing = "http://purl.oclc.org/ooxml/drawingml/main";
const std::string kStrictPresentation = "http://purl.oclc.org/ooxml/presentationml/main";

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "|") + s;
  return out;
}

TEST(PptxText, ParagraphsComeFromDrawingMlRunsOnly) {
  std::string a = "xmlns:a=\"" + kDrawingNs + "\"";
  struct Case {
    const char* what;
    std::string xml;
    std::string paragraphs;
  };
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 1'000'000; ++i) s += "<x>";
    return s;
  }();
  const Case cases[] = {
      {"tags beside the runs do not leak",
       "<r " + a + "><a:p><a:pPr><a:tabLst/></a:pPr><a:r><a:rPr b=\"1\"/><a:t>Bài 1</a:t></a:r>"
       "<a:endParaRPr/></a:p><a:ln><a:tailEnd/></a:ln></r>",
       "Bài 1"},
      {"references decoded once", "<a:p " + a + "><a:r><a:t>&#7841; &amp;amp; &lt;&#x1EA1;</a:t></a:r></a:p>",
       "ạ &amp; <ạ"},
      {"runs joined, a break as a space, trimmed",
       "<r " + a + "><a:p><a:r><a:t>  x</a:t></a:r><a:br/><a:fld><a:t>y </a:t></a:fld></a:p>"
       "<a:p><a:r><a:t>   </a:t></a:r></a:p></r>",
       "x y"},
      {"Strict namespace", "<a:p xmlns:a=\"" + kStrictDrawing + "\"><a:r><a:t>Strict</a:t></a:r></a:p>", "Strict"},
      {"same names in another namespace are not text",
       "<r xmlns:a=\"urn:other\"><a:p><a:r><a:t>no</a:t></a:r></a:p></r>", ""},
      {"malformed: paragraphs before the error stay",
       "<r " + a + "><a:p><a:r><a:t>ok</a:t></a:r></a:p><a:p><a:r><a:t>lost</a:t></a:r><<</r>", "ok"},
      {"bad UTF-8 ends the text", "<r " + a + "><a:p><a:t>ok</a:t></a:p><a:p><a:t>\xff</a:t></a:p></r>", "ok"},
      {"a DOCTYPE ends it before any entity",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
       "<r " + a + "><a:p><a:t>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</a:t></a:p></r>",
       ""},
      {"a million nested elements end the text where they start",
       "<r " + a + "><a:p><a:t>ok</a:t></a:p>" + deep, "ok"},
      {"text nested deeper than the reader goes is not read",
       "<r " + a + "><a:p><a:t>ok</a:t></a:p>" + deep.substr(0, 3 * 300) + "<a:p><a:t>deep</a:t></a:p></r>", "ok"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(joined(pptx::extract_paragraphs(c.xml)), c.paragraphs) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
  }
}

class PptxDeck : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path deck = tmp / "deck.pptx";

  Result<pptx::Presentation> open(const DeckParts& parts) {
    write_deck(deck, parts);
    return pptx::Presentation::open_file(deck);
  }
  // "N:title[paragraphs]{pictures}" per slide.
  static std::string summary(const pptx::Presentation& p) {
    std::string out;
    for (const pptx::Slide& s : p.slides())
      out += std::to_string(s.index) + ":" + s.title + "[" + joined(s.paragraphs) + "]{" + joined(s.pictures) + "} ";
    return out;
  }
};

TEST_F(PptxDeck, SlidesInTheDeckOrderWithTheirPictures) {
  DeckParts listed = slide_list({"slides/slide3.xml", "/ppt/slides/slide1.xml"});
  struct Case {
    const char* what;
    DeckParts parts;
    std::string slides;
  };
  const Case cases[] = {
      {"ordered by N without a list",
       {{"ppt/slides/slide10.xml", slide_xml(paras({"Mười"}))}, {"ppt/slides/slide2.xml", slide_xml(paras({"Hai"}))}},
       "2:Hai[Hai]{} 10:Mười[Mười]{} "},
      {"the deck's own order, unlisted parts after it by N",
       {listed[0], listed[1], {"ppt/slides/slide1.xml", slide_xml(paras({"Một"}))},
        {"ppt/slides/slide4.xml", slide_xml(paras({"Bốn"}))}, {"ppt/slides/slide2.xml", slide_xml(paras({"Hai"}))},
        {"ppt/slides/slide3.xml", slide_xml(paras({"Ba"}))}},
       "3:Ba[Ba]{} 1:Một[Một]{} 2:Hai[Hai]{} 4:Bốn[Bốn]{} "},
      {"a slide without text, and names that are not slides",
       {{"ppt/slides/slide7.xml", slide_xml("")}, {"ppt/slides/slideA.xml", slide_xml(paras({"A"}))},
        {"ppt/slides/slide1.xml.bak", slide_xml(paras({"B"}))}, {"ppt/slides/slide+4.xml", slide_xml(paras({"C"}))}},
       "4:C[C]{} 7:Slide 7[]{} "},
      {"Strict namespaces",
       {{"ppt/slides/slide1.xml", slide_xml(paras({"Hàm số", "y = x²"}), kStrictDrawing, kStrictPresentation)}},
       "1:Hàm số[Hàm số|y = x²]{} "},
      {"pictures: image types only, repeats kept, outside and external targets skipped",
       {{"ppt/slides/slide1.xml", slide_xml(paras({"Ảnh"}))},
        {"ppt/slides/_rels/slide1.xml.rels",
         rels_xml({{"../media/a.PNG", ""}, {"../media/b.emf", ""}, {"../media/a.PNG", ""},
                   {"http://example.invalid/media/x.png", "External"}, {"file:///etc/passwd", ""},
                   {"../../../../etc/passwd.png", ""}, {"../media/missing.png", ""}, {"/ppt/media/c.jpeg", ""},
                   {"../slideLayouts/slideLayout1.xml", ""}})},
        {"ppt/media/a.PNG", "png"}, {"ppt/media/b.emf", "emf"}, {"ppt/media/c.jpeg", "jpeg"},
        {"etc/passwd.png", "no"}},
       "1:Ảnh[Ảnh]{ppt/media/a.PNG|ppt/media/a.PNG|ppt/media/c.jpeg} "},
      {"one malformed slide among good ones keeps what it completed",
       {{"ppt/slides/slide1.xml", slide_xml(paras({"Một"}))},
        {"ppt/slides/slide2.xml", slide_xml(paras({"Trước"}) + "<a:p><a:r><a:t>sau</a:t></a:r><<")},
        {"ppt/slides/slide3.xml", "<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>"},
        {"ppt/slides/slide4.xml", slide_xml(paras({"Bốn"}))}},
       "1:Một[Một]{} 2:Trước[Trước]{} 3:Slide 3[]{} 4:Bốn[Bốn]{} "},
      {"a Keynote package with only a preview picture",
       {{"preview.jpg", "\xff\xd8jpeg"}, {"Index/Document.iwa", "iwa"}},
       "1:Keynote Preview[Tệp Keynote chỉ có ảnh xem trước; xuất Keynote sang PDF để giữ đủ mọi trang.]{preview.jpg} "},
  };
  for (const Case& c : cases) {
    auto p = open(c.parts);
    ASSERT_TRUE(p) << c.what << ": " << p.error().text();
    EXPECT_FALSE(p->has_pdf_preview()) << c.what;
    EXPECT_EQ(summary(*p), c.slides) << c.what;
  }
}

TEST_F(PptxDeck, KeynotePdfPreviewStandsInForEverything) {
  auto p = open({{"ppt/slides/slide1.xml", slide_xml(paras({"x"}))}, {"QuickLook/Preview.pdf", "%PDF-1.7 body"}});
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->has_pdf_preview());
  EXPECT_TRUE(p->slides().empty());
  EXPECT_EQ(*p->read_pdf_preview(), "%PDF-1.7 body");

  auto bad = open({{"QuickLook/Preview.pdf", "<html>not a pdf"}});
  ASSERT_TRUE(bad);
  auto read = bad->read_pdf_preview();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ErrorCode::E_CORRUPT);
  EXPECT_EQ(read.error().message, "Bản xem trước Keynote hỏng");
}

TEST_F(PptxDeck, HostileArchivesFailAsTheReaderFailure) {
  auto many = [](std::size_t n, const std::string& prefix, const std::string& suffix) {
    DeckParts parts;
    for (std::size_t i = 1; i <= n; ++i) parts.emplace_back(prefix + std::to_string(i) + suffix, "");
    return parts;
  };
  std::string big_part = slide_xml(std::string(pptx::kMaxXmlPartBytes, ' '));
  big_part.resize(pptx::kMaxXmlPartBytes + 1, ' ');
  struct Case {
    const char* what;
    DeckParts parts;
  };
  const Case cases[] = {
      {"no slide and no preview", {{"word/document.xml", "<w/>"}}},
      {"60,000 entries", many(60'000, "x/", "")},
      {"5,001 slides", many(5'001, "ppt/slides/slide", ".xml")},
      {"an XML part of 16 MiB + 1", {{"ppt/slides/slide1.xml", big_part}}},
  };
  for (const Case& c : cases) {
    auto p = open(c.parts);
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().text(), pptx::unreadable().text()) << c.what;
  }

  // Not a ZIP archive at all.
  std::ofstream(deck) << "PK but not a zip";
  auto junk = pptx::Presentation::open_file(deck);
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().text(), pptx::unreadable().text());
}

TEST_F(PptxDeck, AnEntryInflatingFarPastItsDeclaredSizeStopsAtTheLimit) {
  std::string bomb = slide_xml(std::string(200u << 20, ' '));
  write_deck(deck, {{"ppt/slides/slide1.xml", bomb}});
  bomb.clear();
  bomb.shrink_to_fit();
  declare_size(deck, "ppt/slides/slide1.xml", 1024);
  auto p = pptx::Presentation::open_file(deck);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), pptx::unreadable().text());
}

TEST_F(PptxDeck, PicturesOverTheAssetLimitFailBeforeAnyIsRead) {
  auto p = open({{"ppt/slides/slide1.xml", slide_xml(paras({"x"}))},
                 {"ppt/slides/_rels/slide1.xml.rels", rels_xml({{"../media/big.png", ""}})},
                 {"ppt/media/big.png", std::string(pptx::kMaxPictureBytes + 1, '\0')}});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().code, ErrorCode::E_TOO_LARGE);
  EXPECT_EQ(p.error().message, "Tài nguyên vượt 100 MB");

  // A picture declaring less than it holds stops one byte past the limit.
  write_deck(deck, {{"ppt/slides/slide1.xml", slide_xml(paras({"x"}))},
                    {"ppt/slides/_rels/slide1.xml.rels", rels_xml({{"../media/big.png", ""}})},
                    {"ppt/media/big.png", std::string(pptx::kMaxPictureBytes + 1, '\0')}});
  declare_size(deck, "ppt/media/big.png", 10);
  auto lying = pptx::Presentation::open_file(deck);
  ASSERT_TRUE(lying);
  auto read = lying->read_picture("ppt/media/big.png");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, ErrorCode::E_TOO_LARGE);
}

}  // namespace
}  // namespace tav
