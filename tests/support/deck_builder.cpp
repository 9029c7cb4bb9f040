/*
 * Produces the XML text of slide, relationship and presentation parts by string concatenation,
 * then writes a list of (part name, content) pairs as a ZIP archive through platform::ZipWriter.
 * declare_size later edits the bytes of an archive already written, so that one entry claims a
 * different uncompressed size than it holds.
 */
#include "support/deck_builder.h"

#include <cstring>
#include <stdexcept>

#include "platform/zip.h"

namespace tav::testing {

std::string slide_xml(const std::string& paragraphs_xml, const std::string& drawing_ns,
                      const std::string& presentation_ns) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         "<p:sld xmlns:a=\"" + drawing_ns + "\" xmlns:p=\"" + presentation_ns +
         "\"><p:cSld><p:spTree><p:sp><p:spPr><a:ln><a:tailEnd type=\"none\"/></a:ln></p:spPr>"
         "<p:txBody><a:bodyPr/>" + paragraphs_xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

std::string paras(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "<a:p><a:r><a:rPr lang=\"vi-VN\"/><a:t>" + t + "</a:t></a:r></a:p>";
  return out;
}

std::string rels_xml(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Ids are numbered from rId1 in the order of `targets`, and slide_list relies on this to pair
  // each sldId with its slide part.
  int id = 0;
  for (const auto& [target, mode] : targets) {
    out += "<Relationship Id=\"rId" + std::to_string(++id) +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"" + target + "\"";
    if (!mode.empty()) out += " TargetMode=\"" + mode + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

DeckParts slide_list(const std::vector<std::string>& order) {
  std::string list = "<p:presentation xmlns:p=\"" + kPresentationNs +
                     "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>";
  std::vector<std::pair<std::string, std::string>> targets;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Slide ids start at 256, so the second slide gets id 257 and r:id rId2, matching the second
    // relationship that rels_xml writes.
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    targets.emplace_back(order[i], "");
  }
  list += "</p:sldIdLst></p:presentation>";
  return {{"ppt/presentation.xml", list}, {"ppt/_rels/presentation.xml.rels", rels_xml(targets)}};
}

void write_deck(const platform::Path& path, const DeckParts& parts) {
  auto writer = platform::ZipWriter::create(path);
  if (!writer) throw std::runtime_error(writer.error().text());
  // Any failure throws, naming the part or the step, so a test stops before using a partial
  // archive.
  for (const auto& [name, content] : parts)
    if (!writer->add_bytes(name, content)) throw std::runtime_error("add " + name);
  if (!writer->finish()) throw std::runtime_error("finish");
}

void declare_size(const platform::Path& path, const std::string& name, std::uint32_t size) {
  std::string bytes = *platform::read_file(path);
  auto patch = [&](std::string_view signature, std::size_t name_len_at, std::size_t name_at,
                   std::size_t size_at) {
    // Every occurrence of the signature is tried, and only a header whose stored name length and
    // name both match `name` is patched.
    for (std::size_t pos = bytes.find(signature); pos != std::string::npos;
         pos = bytes.find(signature, pos + 1)) {
      std::uint16_t len;
      std::memcpy(&len, bytes.data() + pos + name_len_at, 2);
      if (bytes.compare(pos + name_at, len, name) == 0 && len == name.size())
        std::memcpy(bytes.data() + pos + size_at, &size, 4);
    }
  };
  // ZIP local file header: name length at offset 26, name at 30, uncompressed size at 22. Central
  // directory header: name length at 28, name at 46, uncompressed size at 24.
  patch(std::string_view("PK\x03\x04", 4), 26, 30, 22);
  patch(std::string_view("PK\x01\x02", 4), 28, 46, 24);
  if (!platform::write_file_synced(path, bytes)) throw std::runtime_error("write");
}

}  // namespace tav::testing
