// libFuzzer target over the presentation reader: every input is a whole
// archive, opened in memory. Reading it must never crash, hang or read past
// its limits; what it yields must hold the reader's promises: each slide
// has a title that is also its first paragraph (or "Slide N", or is a
// Keynote package's one preview slide), paragraphs
// are trimmed, non-empty UTF-8, and every picture is an image entry of the
// archive that reads back within 100 MiB.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/pptx.h"
#include "services/text.h"

using namespace tav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto deck = pptx::Presentation::open_bytes(input);
  if (!deck) {
    ErrorCode c = deck.error().code;
    if (c != ErrorCode::E_INPUT && c != ErrorCode::E_TOO_LARGE && c != ErrorCode::E_CORRUPT) abort();
    return 0;
  }
  if (deck->has_pdf_preview()) {
    auto pdf = deck->read_pdf_preview();
    if (pdf && (!pdf->starts_with("%PDF-") || pdf->size() > pptx::kMaxPictureBytes)) abort();
    return 0;
  }
  if (deck->slides().empty()) abort();
  for (const pptx::Slide& slide : deck->slides()) {
    bool keynote_preview = deck->slides().size() == 1 && slide.title == "Keynote Preview";
    std::string expected_title = slide.paragraphs.empty() ? "Slide " + std::to_string(slide.index)
                                                          : slide.paragraphs.front();
    if (!keynote_preview && slide.title != expected_title) abort();
    for (const std::string& p : slide.paragraphs)
      if (p.empty() || text::trim(p) != p || text::valid_utf8(p) != p) abort();
    for (const std::string& picture : slide.pictures) {
      if (!pptx::mime_from_ext(picture).starts_with("image/")) abort();
      auto bytes = deck->read_picture(picture);
      if (bytes && *bytes && (*bytes)->size() > pptx::kMaxPictureBytes) abort();
    }
  }
  return 0;
}
