// The presentation reader: a PowerPoint deck (.pptx) or a Keynote package
// (.key) opened as a ZIP archive, read as slides (number, title, text
// paragraphs, the archive paths of their pictures) or as the PDF preview a
// Keynote package carries. Keynote's own slide data is not decoded.
//
// Every XML part is streamed through the namespace-aware XML reader: text is
// taken from DrawingML paragraphs (transitional and Strict), relationships
// and the deck's slide list are parsed as XML. A hostile archive fails with
// the reader's one message (kUnreadable) and never touches anything outside
// itself: external targets are skipped, targets leaving the package are
// skipped, and the limits below are checked on declared sizes before
// anything is read and again while inflating.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/fs.h"
#include "platform/zip.h"

namespace tav::pptx {

inline constexpr std::uint64_t kMaxFileBytes = 104'857'600;   // a presentation file
inline constexpr std::uint64_t kMaxEntries = 50'000;
inline constexpr std::uint64_t kMaxSlides = 5'000;
inline constexpr std::uint64_t kMaxXmlPartBytes = 16u << 20;  // each XML part, inflated
inline constexpr std::uint64_t kMaxInflatedBytes = 1u << 30;  // everything read, inflated
inline constexpr std::uint64_t kMaxPictureBytes = 104'857'600;
// Elements nested deeper end a part's text where they start.
inline constexpr std::size_t kMaxXmlDepth = 256;

// E_INPUT: any failure of the reader.
AppError unreadable();
// E_CORRUPT: a Keynote PDF preview that is not a PDF or is too large.
AppError bad_preview();

struct Slide {
  std::uint64_t index = 0;               // N of the part ppt/slides/slideN.xml
  std::string title;                     // the first paragraph, or "Slide N"
  std::vector<std::string> paragraphs;   // the title first
  std::vector<std::string> pictures;     // archive paths, image types only; repeats kept
};

// The DrawingML paragraphs of one slide part: each paragraph's text runs
// joined, a line break as a space, trimmed, empty ones dropped. Text of a
// part that turns malformed is kept up to the last complete paragraph.
std::vector<std::string> extract_paragraphs(std::string_view xml);

// The reader's MIME type of an archive path, by its lower-cased ending.
std::string_view mime_from_ext(std::string_view path);

class Presentation {
 public:
  // Opens the file in place / bytes that outlive the object, and reads the
  // slides (or finds the preview). Failures: unreadable(), bad_preview(),
  // or Part-3.3-style E_TOO_LARGE for a picture declared over 100 MiB.
  static Result<Presentation> open_file(const platform::Path& path);
  static Result<Presentation> open_bytes(std::string_view bytes);

  // A Keynote package's PDF preview stands in for the slides.
  bool has_pdf_preview() const { return pdf_preview_.has_value(); }
  // Its bytes: starting "%PDF-", at most 100 MiB, else bad_preview().
  Result<std::string> read_pdf_preview();

  const std::vector<Slide>& slides() const { return slides_; }
  // A picture's bytes, nothing when its entry is damaged (the picture is
  // left out); E_TOO_LARGE "Tài nguyên vượt 100 MB" past 100 MiB, and
  // unreadable() once everything read exceeds the total limit.
  Result<std::optional<std::string>> read_picture(std::string_view path);

 private:
  struct EntryInfo {
    std::uint64_t index;
    std::uint64_t size;  // declared
  };
  Presentation(platform::ZipReader zip) : zip_(std::move(zip)) {}
  static Result<Presentation> read(Result<platform::ZipReader> zip);
  Status load();
  // Streams an entry under its own limit and the total left; a sink error
  // other than `stop` ends the reading and is returned.
  Status stream(const EntryInfo& entry, std::uint64_t limit, const AppError& too_large,
                const platform::ZipReader::Sink& sink);
  std::optional<std::string> read_xml_text(const EntryInfo& entry, Status& limit_error);

  platform::ZipReader zip_;
  std::map<std::string, EntryInfo, std::less<>> entries_;
  std::optional<EntryInfo> pdf_preview_;
  std::vector<Slide> slides_;
  std::uint64_t inflated_ = 0;
};

}  // namespace tav::pptx
