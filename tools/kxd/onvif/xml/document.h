// The one XML path of kxd onvif: a request's bytes parsed by pugixml into
// elements that are matched by namespace URI and local name, never by
// prefix. Documents with a DTD are refused, so no entity is ever declared
// or expanded; the HTTP layer has bounded the bytes already. A document is
// read one way only: anything pugixml would pass over or cut short (a NUL,
// a second root, a duplicate attribute) is refused, not skipped.
#ifndef KXD_ONVIF_XML_DOCUMENT_H
#define KXD_ONVIF_XML_DOCUMENT_H

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kxd::onvif {

// How deep elements may nest: SOAP requests of ONVIF are a dozen deep; a
// deeper document is an attack on whoever walks it.
constexpr int kXmlDepthLimit = 32;
// How many attributes one element may carry: ONVIF's elements have a few;
// an envelope declares a prefix for each namespace a client knows, which
// for the largest toolkits is some hundred. Checking attributes for
// duplicates costs their number times the prefixes among them.
constexpr std::size_t kXmlAttributeLimit = 256;

class XmlElement {
 public:
  XmlElement() = default;
  explicit XmlElement(pugi::xml_node node) : node_(node) {}

  explicit operator bool() const { return node_.type() == pugi::node_element; }
  // "Envelope" for <s:Envelope>.
  std::string_view localName() const;
  // The URI its prefix (or the default namespace) is bound to; "" when none.
  std::string namespaceUri() const;
  bool is(std::string_view uri, std::string_view local) const;

  // Child elements: the first with this name, all with it, all of them.
  XmlElement child(std::string_view uri, std::string_view local) const;
  std::vector<XmlElement> children(std::string_view uri, std::string_view local) const;
  std::vector<XmlElement> elements() const;
  XmlElement firstElement() const;

  // The element's own text (its text and CDATA children), blanks at both
  // ends removed.
  std::string text() const;
  // An attribute without a prefix, by name.
  std::optional<std::string> attribute(std::string_view name) const;
  // An attribute with a namespace (xsi:type, s:mustUnderstand), by URI and
  // local name.
  std::optional<std::string> attribute(std::string_view uri, std::string_view local) const;
  // The URI of a QName value ("tt:Aux1" in an element's text, "dn:NetworkVideoTransmitter")
  // resolved against this element's namespace bindings, and its local part.
  std::pair<std::string, std::string> resolveQName(std::string_view qname) const;

 private:
  std::string lookupPrefix(std::string_view prefix) const;
  pugi::xml_node node_;
};

class XmlDocument {
 public:
  // Null, and why in *error, for text that is not well-formed XML, holds a
  // DTD, nests deeper than kXmlDepthLimit or is not UTF-8, and for text
  // that is but would be read two ways: anything beside the one root
  // element, an attribute twice on one element (by name, or by namespace
  // and local name), a control character (C0 but TAB, LF and CR, and C1
  // U+0080 to U+009F) anywhere, raw or as a character reference, or a text
  // or attribute value that is not UTF-8. Element names that are not UTF-8
  // pass, so that the dispatcher can name what it does not serve.
  static std::unique_ptr<XmlDocument> parse(const std::string& text, std::string* error);
  XmlElement root() const;

 private:
  pugi::xml_document document_;
};

}  // namespace kxd::onvif

#endif
