// A streaming XML reader over libexpat with namespaces: the document is fed
// in pieces and the handler sees elements by namespace URI and local name,
// with character references and the predefined entities decoded. Hostile
// input ends the document early instead of costing memory or time: a
// DOCTYPE stops it where it starts (no entity is ever declared, let alone
// expanded), and so does an element nested deeper than the given depth.
// Malformed XML and bad UTF-8 stop it at the error. What the handler was
// told before the stop stays valid.
#pragma once

#include <expat.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tav::platform {

struct XmlName {
  std::string_view ns;     // the namespace URI; empty when there is none
  std::string_view local;
};

struct XmlAttribute {
  XmlName name;
  std::string_view value;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(XmlName name, const std::vector<XmlAttribute>& attributes) = 0;
  virtual void end(XmlName name) = 0;
  // Character data, possibly split over several calls.
  virtual void text(std::string_view piece) = 0;
};

class XmlStream {
 public:
  XmlStream(XmlHandler& handler, std::size_t max_depth);
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Parses the next piece (`last` for the final one). False once the
  // document has ended, well-formed or not; later pieces are ignored.
  bool feed(std::string_view piece, bool last);
  // The document was complete and well-formed.
  bool complete() const { return complete_; }

 private:
  struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
  };
  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL on_end(void* self, const XML_Char* name);
  static void XMLCALL on_text(void* self, const XML_Char* s, int len);
  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);
  void stop();

  XmlHandler& handler_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool ended_ = false;
  bool complete_ = false;
  std::vector<XmlAttribute> attributes_;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser_;
};

// The attribute with that namespace URI and local name, if present.
const XmlAttribute* find_attribute(const std::vector<XmlAttribute>& attributes, std::string_view ns,
                                   std::string_view local);

}  // namespace tav::platform
