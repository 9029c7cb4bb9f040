// libFuzzer target over the presentation reader's XML: the input becomes, in
// turn, the slide part, the slide's relationships and the deck's slide list
// of a fixed deck (two slides, one picture), built in memory. Whatever the
// XML, the other parts must still be read: the untouched slide keeps its
// text, and every picture found is the deck's own.
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/pptx.h"
#include "services/text.h"

using namespace tav;

namespace {

constexpr std::string_view kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";

const std::string kSlide2 = std::string("<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"") +
                            std::string(kDrawing) + "\"><a:p><a:r><a:t>Hai</a:t></a:r></a:p></p:sld>";
const std::string kSlide1 = std::string("<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"") +
                            std::string(kDrawing) + "\"><a:p><a:r><a:t>Một</a:t></a:r></a:p></p:sld>";
const std::string kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"../media/image1.png\"/></Relationships>";
const std::string kDeck =
    "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>"
    "<p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>";
const std::string kDeckRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/>"
    "<Relationship Id=\"rId2\" Target=\"slides/slide2.xml\"/></Relationships>";

// A stored (uncompressed) archive of the entries, in memory.
std::string build(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
  if (!za) abort();
  for (const auto& [name, content] : entries) {
    zip_source_t* s = zip_source_buffer(za, content.data(), content.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (i < 0) abort();
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) abort();
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0) abort();
  out.resize(st.size);
  if (zip_source_read(buffer, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) abort();
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&err);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string xml(reinterpret_cast<const char*>(data), size);
  for (int place = 0; place < 3; ++place) {
    std::string archive = build({{"ppt/presentation.xml", place == 2 ? xml : kDeck},
                                 {"ppt/_rels/presentation.xml.rels", kDeckRels},
                                 {"ppt/slides/slide1.xml", place == 0 ? xml : kSlide1},
                                 {"ppt/slides/_rels/slide1.xml.rels", place == 1 ? xml : kRels},
                                 {"ppt/slides/slide2.xml", kSlide2},
                                 {"ppt/media/image1.png", "\x89PNG"}});
    auto deck = pptx::Presentation::open_bytes(archive);
    if (!deck || deck->slides().size() != 2) abort();
    bool two_seen = false;
    for (const pptx::Slide& slide : deck->slides()) {
      if (slide.index == 2) two_seen = slide.title == "Hai";
      if (place != 0 && slide.index == 1 && slide.title != "Một") abort();
      for (const std::string& p : slide.paragraphs)
        if (p.empty() || text::valid_utf8(p) != p) abort();
      for (const std::string& picture : slide.pictures)
        if (picture != "ppt/media/image1.png") abort();
    }
    if (!two_seen) abort();
  }
  return 0;
}
