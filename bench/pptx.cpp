// Presentation import benchmark driver, one step per process so that the
// import's peak memory is its own:
//   bench_pptx generate <deck.pptx> <slides> <picture-bytes>
//     a deck of bullet slides, a table every tenth slide, two pictures per
//     slide (every third slide reuses the previous slide's first); prints
//     "generate <pictures> <largest-picture-MiB>"
//   bench_pptx import <deck.pptx> <data-dir>
//     import_presentation through the command handler; prints
//     "import <wall-seconds> <cpu-seconds> <peak-rss-MiB> <slides>"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>

#include "commands/registry.h"
#include "platform/secrets.h"
#include "platform/zip.h"
#include "services/state.h"

namespace {

using tav::platform::Path;

[[noreturn]] void die(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what, why.c_str());
  std::exit(1);
}

const std::string kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string para(const std::string& text) {
  return "<a:p><a:pPr lvl=\"1\"><a:buChar char=\"•\"/></a:pPr><a:r><a:rPr lang=\"vi-VN\" sz=\"2400\"/><a:t>" + text +
         "</a:t></a:r></a:p>";
}

std::string slide(int n) {
  std::string body = "<p:sp><p:txBody><a:bodyPr/>" + para("Bài " + std::to_string(n) + ": Đạo hàm và ứng dụng");
  for (int i = 1; i <= 6; ++i) body += para("Ý " + std::to_string(i) + " của bài: f'(x) = lim (f(x+h) − f(x))/h");
  body += "</p:txBody></p:sp>";
  if (n % 10 == 0) {
    body += "<p:graphicFrame><a:graphic><a:graphicData><a:tbl>";
    for (int r = 0; r < 6; ++r) {
      body += "<a:tr h=\"370840\">";
      for (int c = 0; c < 4; ++c)
        body += "<a:tc><a:txBody><a:bodyPr/>" + para("ô " + std::to_string(r) + "," + std::to_string(c)) +
                "</a:txBody></a:tc>";
      body += "</a:tr>";
    }
    body += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld " + kNs + "><p:cSld><p:spTree>" + body +
         "<p:pic><p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill></p:pic>"
         "<p:pic><p:blipFill><a:blip r:embed=\"rId3\"/></p:blipFill></p:pic></p:spTree></p:cSld></p:sld>";
}

std::string rels(const std::string& first, const std::string& second) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" "
         "Target=\"../slideLayouts/slideLayout1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"../media/" + first + "\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"../media/" + second + "\"/></Relationships>";
}

// Random bytes behind a PNG signature: pictures do not compress.
std::string picture(std::mt19937_64& rng, std::size_t size) {
  std::string out = "\x89PNG\r\n\x1a\n";
  out.resize(size);
  for (std::size_t i = 8; i + 8 <= size; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

void generate(const Path& deck, int slides, std::uint64_t picture_bytes) {
  auto writer = tav::platform::ZipWriter::create(deck);
  if (!writer) die("create", writer.error().text());
  std::mt19937_64 rng(7);
  int pictures = 0;
  std::size_t largest = 0;
  std::string list = "<p:presentation " + kNs + "><p:sldIdLst>";
  std::string deck_rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::string previous;
  for (int n = 1; n <= slides; ++n) {
    std::string first = "image" + std::to_string(++pictures) + ".png";
    // Sizes vary around the mean; every third slide shows the previous one's first picture again.
    std::size_t size = picture_bytes / 2 + rng() % picture_bytes;
    largest = std::max(largest, size);
    (void)writer->add_bytes("ppt/media/" + first, picture(rng, size));
    std::string second = "image" + std::to_string(++pictures) + ".png";
    if (n % 3 == 0 && !previous.empty()) {
      second = previous;
      --pictures;
    } else {
      size = picture_bytes / 2 + rng() % picture_bytes;
      largest = std::max(largest, size);
      (void)writer->add_bytes("ppt/media/" + second, picture(rng, size));
    }
    previous = first;
    std::string name = "slide" + std::to_string(n) + ".xml";
    (void)writer->add_bytes("ppt/slides/" + name, slide(n));
    (void)writer->add_bytes("ppt/slides/_rels/" + name + ".rels", rels(first, second));
    list += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + std::to_string(n) + "\"/>";
    deck_rels += "<Relationship Id=\"rId" + std::to_string(n) + "\" Target=\"slides/" + name + "\"/>";
  }
  (void)writer->add_bytes("ppt/presentation.xml", list + "</p:sldIdLst></p:presentation>");
  (void)writer->add_bytes("ppt/_rels/presentation.xml.rels", deck_rels + "</Relationships>");
  if (auto s = writer->finish(); !s) die("finish", s.error().text());
  std::printf("generate %d %.1f\n", pictures, largest / 1048576.0);
}

void import(const Path& deck, const Path& data) {
  auto start = std::chrono::steady_clock::now();
  auto state = tav::AppState::open(data, std::make_unique<tav::platform::MemorySecretStore>());
  if (!state) die("open", state.error().text());
  auto registry = tav::commands::build_registry();
  tav::commands::Dispatcher dispatcher(registry, **state);
  auto token = (*state)->file_tokens.issue(deck, tav::TokenMode::read);
  if (!token) die("token", token.error().text());
  std::string args = R"({"lessonId":"les_bench","token":")" + *token + "\"}";
  tav::commands::HeaderLookup none = [](std::string_view) { return std::optional<std::string>(); };
  auto out = dispatcher.dispatch({"import_presentation", true, args, none});
  if (out.kind != tav::commands::Outcome::json) die("import", out.body);
  std::size_t slides = 0;
  for (std::size_t pos = 0; (pos = out.body.find("\"index\":", pos)) != std::string::npos; ++pos) ++slides;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  std::printf("import %.2f %.2f %.1f %zu\n", s, secs(ru.ru_utime) + secs(ru.ru_stime), ru.ru_maxrss / 1024.0,
              slides);
}

}  // namespace

int main(int argc, char** argv) {
  std::string step = argc > 1 ? argv[1] : "";
  if (step == "generate" && argc == 5) {
    generate(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
  } else if (step == "import" && argc == 4) {
    import(argv[2], argv[3]);
  } else {
    std::fprintf(stderr, "usage: bench_pptx generate <deck> <slides> <picture-bytes> | import <deck> <data-dir>\n");
    return 2;
  }
  return 0;
}
