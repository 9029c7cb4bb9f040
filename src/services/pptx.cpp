/*
 * Reads a presentation archive into slides, each with text paragraphs and picture paths, or just
 * notes a QuickLook PDF preview when the archive has one. read runs load once. load indexes the
 * entries and checks declared sizes against the part, picture and total limits before anything is
 * inflated. It then orders slides by the deck's slide list and parses each slide and its
 * relationships. Every later read goes through stream, which charges inflated bytes to the one
 * running total in inflated_. XML is parsed by small XmlHandler classes fed piece by piece.
 */
#include "services/pptx.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <span>

#include "platform/xml.h"
#include "services/text.h"

namespace tav::pptx {
namespace {

using platform::XmlAttribute;
using platform::XmlName;

// Each list holds the transitional and the strict OOXML URI, so documents written with either are
// read; package relationships have one URI.
constexpr std::string_view kDrawingNs[] = {"http://schemas.openxmlformats.org/drawingml/2006/main",
                                           "http://purl.oclc.org/ooxml/drawingml/main"};
constexpr std::string_view kPresentationNs[] = {
    "http://schemas.openxmlformats.org/presentationml/2006/main",
    "http://purl.oclc.org/ooxml/presentationml/main"};
constexpr std::string_view kRelationshipAttrNs[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships"};
constexpr std::string_view kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// When the PDF entry exists, load stops at it. The JPEGs are used, in this order, only when no
// slide part is found.
constexpr std::string_view kPreviewPdf = "QuickLook/Preview.pdf";
constexpr std::string_view kPreviewJpegs[] = {"preview.jpg", "QuickLook/Thumbnail.jpg"};
constexpr std::string_view kDeckPart = "ppt/presentation.xml";
constexpr std::string_view kDeckRels = "ppt/_rels/presentation.xml.rels";

bool in(std::string_view ns, std::span<const std::string_view> set) {
  return std::find(set.begin(), set.end(), ns) != set.end();
}

// The reader's "stop here" from a sink: the part has told all it will.
const AppError& stop_reading() {
  // is_stop recognises this error by its code and message.
  static const AppError e = AppError::input("stop");
  return e;
}
bool is_stop(const AppError& e) { return e.code == ErrorCode::E_INPUT && e.message == "stop"; }

// DrawingML paragraphs: the `t` runs of each outermost `p`, `br` as a space.
class ParagraphReader : public platform::XmlHandler {
 public:
  std::vector<std::string> paragraphs;

  void start(XmlName name, const std::vector<XmlAttribute>&) override {
    if (!in(name.ns, kDrawingNs)) return;
    if (name.local == "p") {
      if (p_depth_++ == 0) current_.clear();
    } else if (p_depth_ > 0 && name.local == "t") {
      ++t_depth_;
    } else if (p_depth_ > 0 && t_depth_ == 0 && name.local == "br") {
      current_ += ' ';
    }
  }
  void end(XmlName name) override {
    if (!in(name.ns, kDrawingNs)) return;
    if (name.local == "t" && t_depth_ > 0) {
      --t_depth_;
    } else if (name.local == "p" && p_depth_ > 0 && --p_depth_ == 0) {
      // Resetting t_depth_ makes the next paragraph start outside any `t`.
      t_depth_ = 0;
      std::string_view kept = text::trim(current_);
      if (!kept.empty()) paragraphs.emplace_back(kept);
    }
  }
  void text(std::string_view piece) override {
    if (p_depth_ > 0 && t_depth_ > 0) current_ += piece;
  }

 private:
  std::string current_;
  std::size_t p_depth_ = 0;
  std::size_t t_depth_ = 0;
};

struct Relationship {
  std::string id;
  std::string target;
  bool external = false;
};

// Reads only un-namespaced Id, Target and TargetMode attributes. An element without Target is
// skipped, a missing Id becomes an empty id, and only TargetMode "External" marks a target as
// external.
class RelationshipReader : public platform::XmlHandler {
 public:
  std::vector<Relationship> relationships;

  void start(XmlName name, const std::vector<XmlAttribute>& attributes) override {
    if (name.ns != kPackageRelsNs || name.local != "Relationship") return;
    auto id = platform::find_attribute(attributes, "", "Id");
    auto target = platform::find_attribute(attributes, "", "Target");
    auto mode = platform::find_attribute(attributes, "", "TargetMode");
    if (!target) return;
    relationships.push_back({id ? std::string(id->value) : std::string(), std::string(target->value),
                             mode && mode->value == "External"});
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}
};

// The relationship ids of the deck's slide list, in its order.
class SlideListReader : public platform::XmlHandler {
 public:
  std::vector<std::string> ids;

  void start(XmlName name, const std::vector<XmlAttribute>& attributes) override {
    if (!in(name.ns, kPresentationNs) || name.local != "sldId") return;
    // Both URIs are tried, so an `id` found under either is taken.
    for (std::string_view ns : kRelationshipAttrNs)
      if (auto id = platform::find_attribute(attributes, ns, "id")) ids.emplace_back(id->value);
  }
  void end(XmlName) override {}
  void text(std::string_view) override {}
};

// A relationship target resolved against the folder of its source part
// (`base`, ending in "/"; a target starting with "/" is from the package
// root). Nothing when it climbs out of the package.
std::optional<std::string> resolve(std::string_view base, std::string_view target) {
  // Empty and "." segments are dropped and ".." removes the last one: base "ppt/slides/" with
  // "../media/a.png" gives "ppt/media/a.png". "../../x" from "ppt/" gives nothing, and so does a
  // target that resolves to no segments.
  std::vector<std::string_view> parts;
  auto push_all = [&](std::string_view path) -> bool {
    while (!path.empty()) {
      auto cut = path.find('/');
      std::string_view seg = path.substr(0, cut);
      path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
      if (seg.empty() || seg == ".") continue;
      if (seg == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else {
        parts.push_back(seg);
      }
    }
    return true;
  };
  if (target.empty()) return std::nullopt;
  if (target.front() != '/' && !push_all(base)) return std::nullopt;
  if (!push_all(target) || parts.empty()) return std::nullopt;
  std::string out;
  for (std::string_view seg : parts) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

// N of `prefix` + N + `suffix`: unsigned decimal, an optional leading "+".
std::optional<std::uint64_t> part_number(std::string_view name, std::string_view prefix,
                                         std::string_view suffix) {
  // The size check rejects names whose prefix and suffix overlap.
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + suffix.size())
    return std::nullopt;
  std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  // from_chars reads digits only and fails on overflow: "slide03.xml" gives 3, "slide+3.xml" gives
  // 3, "slide-3.xml" gives nothing.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// "ppt/slides/slide3.xml" → "ppt/slides/_rels/slide3.xml.rels".
std::string rels_of(std::string_view part) {
  // With no '/', rfind gives npos and adding one wraps to 0, so "x.xml" becomes
  // "_rels/x.xml.rels".
  auto cut = part.rfind('/') + 1;
  return std::string(part.substr(0, cut)) + "_rels/" + std::string(part.substr(cut)) + ".rels";
}

AppError picture_too_large() {
  return AppError::make(ErrorCode::E_TOO_LARGE, "Tài nguyên vượt 100 MB").with_num("maxMb", 100);
}

}  // namespace

AppError unreadable() {
  return AppError::input("Tệp trình chiếu không đọc được. Với Keynote, hãy xuất sang PDF hoặc PPTX.");
}

AppError bad_preview() { return AppError::corrupt("Bản xem trước Keynote hỏng"); }

// The path is lowered in ASCII and matched by its ending. load treats a part as a picture only
// when the result starts with "image/".
std::string_view mime_from_ext(std::string_view path) {
  std::string lower;
  for (char c : path) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  static const std::pair<std::string_view, std::string_view> kTable[] = {
      {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".gif", "image/gif"}, {".webp", "image/webp"}, {".svg", "image/svg+xml"}};
  for (const auto& [ending, mime] : kTable)
    if (std::string_view(lower).ends_with(ending)) return mime;
  return "application/octet-stream";
}

std::vector<std::string> extract_paragraphs(std::string_view xml) {
  ParagraphReader reader;
  platform::XmlStream stream(reader, kMaxXmlDepth);
  // All the XML goes in as one final piece, and whatever paragraphs were gathered are returned.
  stream.feed(xml, true);
  return std::move(reader.paragraphs);
}

Result<Presentation> Presentation::open_file(const platform::Path& path) {
  return read(platform::ZipReader::open(path));
}

Result<Presentation> Presentation::open_bytes(std::string_view bytes) {
  return read(platform::ZipReader::open_memory(bytes));
}

Result<Presentation> Presentation::read(Result<platform::ZipReader> zip) {
  // Any failure to open the archive is reported as unreadable(), whatever its cause.
  if (!zip) return fail(unreadable());
  Presentation deck(std::move(*zip));
  TAV_TRY(deck.load());
  return deck;
}

Status Presentation::stream(const EntryInfo& entry, std::uint64_t limit, const AppError& too_large,
                            const platform::ZipReader::Sink& sink) {
  // The cap is the smaller of the entry's limit and the total budget left. If 4 bytes are left and
  // the limit is 10, the read stops after 4 with unreadable() instead of `too_large`, because the
  // archive total ran out first.
  std::uint64_t left = kMaxInflatedBytes - inflated_;
  const AppError& over = left < limit ? unreadable() : too_large;
  auto s = zip_.stream_at(entry.index, std::min(limit, left), over, [&](std::string_view piece) {
    // Bytes are counted before the sink sees them, including a piece the sink stops on.
    inflated_ += piece.size();
    return sink(piece);
  });
  // The stop error means the sink had all it wanted, so it is success.
  if (!s && is_stop(s.error())) return {};
  return s;
}

namespace {

// Parses one XML part through `handler`. Limits fail as unreadable(); a
// damaged entry gives `damaged` = true and no error.
template <class Stream>
Status parse_part(Stream&& stream_entry, platform::XmlHandler& handler, bool& damaged) {
  platform::XmlStream xml(handler, kMaxXmlDepth);
  // When XmlStream rejects a piece, the sink returns the stop error, which stream turns into
  // success; parsing then ends with the elements already seen.
  auto s = stream_entry([&](std::string_view piece) -> Status {
    if (!xml.feed(piece, false)) return fail(stop_reading());
    return {};
  });
  if (!s) {
    // Only the budget and limit errors, which carry unreadable()'s message, reach the caller; any
    // other stream error marks the entry as damaged.
    if (s.error().message == unreadable().message) return s;
    damaged = true;
    return {};
  }
  // The empty final feed tells the stream the input has ended.
  xml.feed({}, true);
  return {};
}

}  // namespace

Status Presentation::load() {
  // The entry count is checked before the entries are listed.
  if (zip_.entry_count() > kMaxEntries) return fail(unreadable());
  auto listed = zip_.entries();
  if (!listed) return fail(unreadable());
  std::vector<std::string_view> in_order;  // archive order
  for (std::uint64_t i = 0; i < listed->size(); ++i) {
    // try_emplace keeps the first of duplicate names, and in_order lists each kept name once, in
    // archive order.
    auto [it, fresh] = entries_.try_emplace((*listed)[i].name, EntryInfo{i, (*listed)[i].size});
    if (fresh) in_order.push_back(it->first);
  }

  // With a PDF preview, no slide is parsed and slides_ stays empty.
  if (auto pdf = entries_.find(kPreviewPdf); pdf != entries_.end()) {
    pdf_preview_ = pdf->second;
    return {};
  }

  struct Part {
    std::uint64_t n;
    std::string_view name;
  };
  std::vector<Part> parts;
  for (std::string_view name : in_order)
    if (auto n = part_number(name, "ppt/slides/slide", ".xml")) parts.push_back({*n, name});
  if (parts.size() > kMaxSlides) return fail(unreadable());

  // Declared sizes of every XML part to read, before any is inflated.
  auto find = [&](std::string_view name) -> const EntryInfo* {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  };
  std::uint64_t declared = 0;
  // A missing entry costs nothing. Each part must fit kMaxXmlPartBytes and the running sum
  // kMaxInflatedBytes, by declared size; stream enforces the inflated sizes later, and `declared`
  // carries on into the picture check.
  auto declare = [&](const EntryInfo* e, std::uint64_t limit) -> Status {
    if (!e) return {};
    if (e->size > limit) return fail(unreadable());
    declared += e->size;
    if (declared > kMaxInflatedBytes) return fail(unreadable());
    return {};
  };
  for (const Part& p : parts) {
    TAV_TRY(declare(find(p.name), kMaxXmlPartBytes));
    TAV_TRY(declare(find(rels_of(p.name)), kMaxXmlPartBytes));
  }
  if (!parts.empty()) {
    // The deck part and its relationships are counted only when there are slides, because only
    // then are they read.
    TAV_TRY(declare(find(kDeckPart), kMaxXmlPartBytes));
    TAV_TRY(declare(find(kDeckRels), kMaxXmlPartBytes));
  }

  auto parse = [&](const EntryInfo& e, platform::XmlHandler& handler, bool& damaged) {
    return parse_part(
        [&](const platform::ZipReader::Sink& sink) {
          // Over-limit fails as unreadable(), which parse_part passes on.
          return stream(e, kMaxXmlPartBytes, unreadable(), sink);
        },
        handler, damaged);
  };

  // The deck's own order: listed parts first, the rest after them by N.
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.n < b.n; });
  // Parts are sorted by N first, then by the deck list. If the list points to slide5 then slide2,
  // the order becomes slide5, slide2, then the unlisted slide1 and slide3 by N.
  if (const EntryInfo* deck = find(kDeckPart); deck && !parts.empty()) {
    SlideListReader list;
    RelationshipReader rels;
    bool damaged = false;
    // A damaged deck part or deck relationships part does not fail the load; only limit errors do.
    TAV_TRY(parse(*deck, list, damaged));
    if (const EntryInfo* r = find(kDeckRels)) TAV_TRY(parse(*r, rels, damaged));
    std::map<std::string_view, std::string_view> targets;  // id → target
    for (const Relationship& rel : rels.relationships)
      if (!rel.external) targets.try_emplace(rel.id, rel.target);
    std::set<std::string_view> slide_parts;
    for (const Part& p : parts) slide_parts.insert(p.name);
    std::map<std::string, std::size_t, std::less<>> rank;  // slide part → place in the list
    for (const std::string& id : list.ids) {
      auto t = targets.find(id);
      if (t == targets.end()) continue;
      auto target = resolve("ppt/", t->second);
      // Targets here resolve from "ppt/", so "slides/slide2.xml" gives "ppt/slides/slide2.xml".
      // Only existing slide parts are ranked, a slide listed twice keeps its first place, and
      // rank.size() gives consecutive places.
      if (target && slide_parts.count(*target)) rank.try_emplace(*target, rank.size());
    }
    std::stable_sort(parts.begin(), parts.end(), [&](const Part& a, const Part& b) {
      auto ra = rank.find(a.name), rb = rank.find(b.name);
      if (ra == rank.end() || rb == rank.end()) return ra != rank.end() && rb == rank.end();
      return ra->second < rb->second;
    });
  }

  std::set<std::string_view> pictures;
  for (const Part& p : parts) {
    // `index` is the N from the part name, not the slide's position.
    Slide slide{.index = p.n};
    ParagraphReader text;
    bool damaged = false;
    TAV_TRY(parse(*find(p.name), text, damaged));
    // A damaged slide part fails the whole load, unlike the deck's parts.
    if (damaged) return fail(unreadable());
    slide.paragraphs = std::move(text.paragraphs);
    // With no text, the title is "Slide N", e.g. "Slide 12".
    slide.title = slide.paragraphs.empty() ? "Slide " + std::to_string(p.n) : slide.paragraphs.front();
    if (const EntryInfo* r = find(rels_of(p.name))) {
      RelationshipReader rels;
      // A damaged relationships part keeps the relationships read before the damage and is not
      // checked, since `damaged` was already tested.
      TAV_TRY(parse(*r, rels, damaged));
      std::string_view folder = p.name.substr(0, p.name.rfind('/') + 1);
      for (const Relationship& rel : rels.relationships) {
        if (rel.external) continue;
        auto target = resolve(folder, rel.target);
        // Only internal targets with an image extension that exist in the archive are kept. The
        // pictures set counts each one once for the size budget, even when several slides share
        // it.
        if (!target || !mime_from_ext(*target).starts_with("image/")) continue;
        auto entry = entries_.find(*target);
        if (entry == entries_.end()) continue;
        slide.pictures.push_back(*target);
        pictures.insert(entry->first);
      }
    }
    slides_.push_back(std::move(slide));
  }

  // slides_ is empty here only when there were no slide parts, since every part either adds a
  // slide or fails the load.
  if (slides_.empty()) {
    for (std::string_view jpeg : kPreviewJpegs) {
      if (!find(jpeg)) continue;
      pictures.insert(jpeg);
      slides_.push_back({.index = 1,
                         .title = "Keynote Preview",
                         .paragraphs = {"Tệp Keynote chỉ có ảnh xem trước; xuất Keynote sang PDF để "
                                        "giữ đủ mọi trang."},
                         .pictures = {std::string(jpeg)}});
      break;
    }
    if (slides_.empty()) return fail(unreadable());
  }

  // Every picture to read, on its declared size, before any is stored.
  for (std::string_view name : pictures) {
    // Each name came from entries_, so find never returns null here. A picture is checked once
    // against kMaxPictureBytes, and its size adds to the XML total so that everything fits
    // kMaxInflatedBytes.
    const EntryInfo& e = *find(name);
    if (e.size > kMaxPictureBytes) return fail(picture_too_large());
    declared += e.size;
    if (declared > kMaxInflatedBytes) return fail(unreadable());
  }
  return {};
}

// An unknown path gives an empty optional, not an error. Too-large and budget errors are returned;
// any other stream failure drops the partial bytes and gives an empty optional.
Result<std::optional<std::string>> Presentation::read_picture(std::string_view path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::optional<std::string>();
  std::string out;
  out.reserve(std::min(it->second.size, kMaxPictureBytes));
  auto s = stream(it->second, kMaxPictureBytes, picture_too_large(), [&](std::string_view piece) -> Status {
    out += piece;
    return {};
  });
  if (!s) {
    if (s.error().code == ErrorCode::E_TOO_LARGE || s.error().message == unreadable().message)
      return fail(s.error());
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(out));
}

Result<std::string> Presentation::read_pdf_preview() {
  // The preview must exist and its declared size must fit kMaxPictureBytes.
  if (!pdf_preview_ || pdf_preview_->size > kMaxPictureBytes) return fail(bad_preview());
  std::string out;
  out.reserve(pdf_preview_->size);
  auto s = stream(*pdf_preview_, kMaxPictureBytes, bad_preview(), [&](std::string_view piece) -> Status {
    out += piece;
    return {};
  });
  // Running out of the archive budget is reported as unreadable(), any other failure as
  // bad_preview(), and the data must then begin with "%PDF-".
  if (!s) return fail(s.error().message == unreadable().message ? unreadable() : bad_preview());
  if (!out.starts_with("%PDF-")) return fail(bad_preview());
  return out;
}

}  // namespace tav::pptx
