// Presentation archives built by the tests: a deck is a list of parts
// written as a ZIP file, with helpers for slide, relationship and slide-list
// XML in the transitional namespaces (or any other given).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace tav::testing {

using DeckParts = std::vector<std::pair<std::string, std::string>>;

inline const std::string kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline const std::string kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";

// A slide part whose shape holds `paragraphs_xml` (raw XML of a:p elements).
std::string slide_xml(const std::string& paragraphs_xml, const std::string& drawing_ns = kDrawingNs,
                      const std::string& presentation_ns = kPresentationNs);
// <a:p><a:r><a:t>text</a:t></a:r></a:p> for each text (written as given).
std::string paras(const std::vector<std::string>& texts);
// A relationship part; each pair is (Target, TargetMode or "").
std::string rels_xml(const std::vector<std::pair<std::string, std::string>>& targets);
// ppt/presentation.xml listing rId1…rIdN and its relationship part naming
// each slide part of `order` ("slides/slide3.xml"…).
DeckParts slide_list(const std::vector<std::string>& order);

// Writes the parts as a ZIP archive (Deflate) at `path`.
void write_deck(const platform::Path& path, const DeckParts& parts);

// Rewrites the declared uncompressed size of entry `name` in both its local
// header and the central directory (sizes below 4 GiB).
void declare_size(const platform::Path& path, const std::string& name, std::uint32_t size);

}  // namespace tav::testing
