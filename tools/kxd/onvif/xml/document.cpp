#include "onvif/xml/document.h"

#include <strings.h>

#include <cstring>

namespace kxd::onvif {

namespace {

std::string_view nameOf(pugi::xml_node node) {
  return node.name();
}

std::pair<std::string_view, std::string_view> splitQName(std::string_view qname) {
  const std::size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return {"", qname};
  return {qname.substr(0, colon), qname.substr(colon + 1)};
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Depth without recursion, so that the check itself cannot be the attack.
bool tooDeep(pugi::xml_node root) {
  int depth = 0;
  pugi::xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_element && n.first_child()) {
      if (++depth > kXmlDepthLimit) return true;
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) {
      n = n.parent();
      if (n == root) return false;
      --depth;
    }
    if (n) n = n.next_sibling();
  }
  return false;
}

}  // namespace

std::string_view XmlElement::localName() const {
  return splitQName(nameOf(node_)).second;
}

std::string XmlElement::lookupPrefix(std::string_view prefix) const {
  const std::string attributeName = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  // The reserved prefix needs no declaration.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (pugi::xml_node n = node_; n && n.type() == pugi::node_element; n = n.parent()) {
    pugi::xml_attribute a = n.attribute(attributeName.c_str());
    if (a) return a.value();
  }
  return "";
}

std::string XmlElement::namespaceUri() const {
  if (!*this) return "";
  return lookupPrefix(splitQName(nameOf(node_)).first);
}

bool XmlElement::is(std::string_view uri, std::string_view local) const {
  return *this && localName() == local && namespaceUri() == uri;
}

XmlElement XmlElement::child(std::string_view uri, std::string_view local) const {
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
    XmlElement e(n);
    if (e.is(uri, local)) return e;
  }
  return XmlElement();
}

std::vector<XmlElement> XmlElement::children(std::string_view uri, std::string_view local) const {
  std::vector<XmlElement> out;
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
    XmlElement e(n);
    if (e.is(uri, local)) out.push_back(e);
  }
  return out;
}

std::vector<XmlElement> XmlElement::elements() const {
  std::vector<XmlElement> out;
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) out.emplace_back(n);
  return out;
}

XmlElement XmlElement::firstElement() const {
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return XmlElement(n);
  return XmlElement();
}

std::string XmlElement::text() const {
  std::string out;
  for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  return trimmed(out);
}

std::optional<std::string> XmlElement::attribute(std::string_view name) const {
  for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute())
    if (std::string_view(a.name()) == name) return std::string(a.value());
  return std::nullopt;
}

std::optional<std::string> XmlElement::attribute(std::string_view uri,
                                                 std::string_view local) const {
  for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute()) {
    auto [prefix, name] = splitQName(a.name());
    // Attributes without a prefix are in no namespace.
    if (prefix.empty() || prefix == "xmlns" || name != local) continue;
    if (lookupPrefix(prefix) == uri) return std::string(a.value());
  }
  return std::nullopt;
}

std::pair<std::string, std::string> XmlElement::resolveQName(std::string_view qname) const {
  auto [prefix, local] = splitQName(qname);
  return {lookupPrefix(prefix), std::string(local)};
}

std::unique_ptr<XmlDocument> XmlDocument::parse(const std::string& text, std::string* error) {
  auto doc = std::unique_ptr<XmlDocument>(new XmlDocument());
  // parse_doctype keeps a DTD as a node, so that it can be refused; no
  // entity is ever expanded (pugixml knows only the five predefined ones
  // and character references).
  const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration;
  pugi::xml_parse_result r =
      doc->document_.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) {
    *error = std::string("not well-formed XML at byte ") + std::to_string(r.offset) + ": " +
             r.description();
    return nullptr;
  }
  for (pugi::xml_node n = doc->document_.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_doctype) {
      *error = "a document type declaration (DTD) is not accepted";
      return nullptr;
    }
    if (n.type() == pugi::node_declaration) {
      const char* encoding = n.attribute("encoding").value();
      if (*encoding != '\0' && strcasecmp(encoding, "UTF-8") != 0) {
        *error = std::string("encoding ") + encoding + " is not accepted; send UTF-8";
        return nullptr;
      }
    }
  }
  if (!doc->root()) {
    *error = "no root element";
    return nullptr;
  }
  if (tooDeep(doc->document_)) {
    *error = "elements nest deeper than " + std::to_string(kXmlDepthLimit);
    return nullptr;
  }
  return doc;
}

XmlElement XmlDocument::root() const {
  return XmlElement(document_.document_element());
}

}  // namespace kxd::onvif
