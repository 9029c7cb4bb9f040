#include "platform/xml.h"

#include <limits>

namespace tav::platform {
namespace {

// Splits expat's "uri\nlocal" (or "local" without a namespace).
constexpr char kSeparator = '\n';

XmlName split(const XML_Char* raw) {
  std::string_view s(raw);
  auto cut = s.find(kSeparator);
  if (cut == std::string_view::npos) return {{}, s};
  return {s.substr(0, cut), s.substr(cut + 1)};
}

}  // namespace

XmlStream::XmlStream(XmlHandler& handler, std::size_t max_depth)
    : handler_(handler), max_depth_(max_depth), parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
  XML_Parser p = parser_.get();
  if (!p) {
    ended_ = true;
    return;
  }
  XML_SetUserData(p, this);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_text);
  XML_SetStartDoctypeDeclHandler(p, on_doctype);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

void XmlStream::stop() {
  ended_ = true;
  XML_StopParser(parser_.get(), XML_FALSE);
}

void XMLCALL XmlStream::on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* self = static_cast<XmlStream*>(data);
  if (self->ended_) return;
  if (++self->depth_ > self->max_depth_) return self->stop();
  self->attributes_.clear();
  for (const XML_Char** a = attrs; a[0] && a[1]; a += 2)
    self->attributes_.push_back({split(a[0]), std::string_view(a[1])});
  self->handler_.start(split(name), self->attributes_);
}

void XMLCALL XmlStream::on_end(void* data, const XML_Char* name) {
  auto* self = static_cast<XmlStream*>(data);
  if (self->ended_) return;
  --self->depth_;
  self->handler_.end(split(name));
}

void XMLCALL XmlStream::on_text(void* data, const XML_Char* s, int len) {
  auto* self = static_cast<XmlStream*>(data);
  if (self->ended_) return;
  self->handler_.text(std::string_view(s, static_cast<std::size_t>(len)));
}

void XMLCALL XmlStream::on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                   int) {
  static_cast<XmlStream*>(data)->stop();
}

bool XmlStream::feed(std::string_view piece, bool last) {
  if (ended_) return false;
  XML_Parser p = parser_.get();
  while (!piece.empty() || last) {
    std::size_t n = std::min<std::size_t>(piece.size(), std::numeric_limits<int>::max());
    bool final_piece = last && n == piece.size();
    if (XML_Parse(p, piece.data(), static_cast<int>(n), final_piece) != XML_STATUS_OK) {
      ended_ = true;
      return false;
    }
    piece.remove_prefix(n);
    if (final_piece) {
      ended_ = true;
      complete_ = true;
      return false;
    }
  }
  return true;
}

const XmlAttribute* find_attribute(const std::vector<XmlAttribute>& attributes, std::string_view ns,
                                   std::string_view local) {
  for (const XmlAttribute& a : attributes)
    if (a.name.ns == ns && a.name.local == local) return &a;
  return nullptr;
}

}  // namespace tav::platform
