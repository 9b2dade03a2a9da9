#include "onvif/xml/document.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace kxd::onvif {

namespace {

// The namespace of the reserved prefix xml, which needs no declaration.
constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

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

// Every node below root in document order, with its depth (root's
// children are 1), without recursion, so that the walk itself cannot be the
// attack. visit answers false to stop the walk; so does walk.
template <typename Visit>
bool walk(pugi::xml_node root, Visit&& visit) {
  int depth = 1;
  pugi::xml_node n = root.first_child();
  while (n) {
    if (!visit(n, depth)) return false;
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    while (!n.next_sibling()) {
      n = n.parent();
      --depth;
      if (n == root) return true;
    }
    n = n.next_sibling();
  }
  return true;
}

// The code point of the UTF-8 sequence at s[i] and its length, or 0 for
// bytes that are not UTF-8 (overlong forms, surrogates and code points past
// U+10FFFF are not).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t* cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  const std::size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t v = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// C0 controls (but the three blanks XML text may hold) and the C1 range
// U+0080 to U+009F. XML 1.0 holds no C0 control, not even as a character
// reference; C1 controls it holds, but no name, token or text a service
// reads has any use for them, and on a terminal they are escapes.
bool isControl(char32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\r') return false;
  return cp < 0x20 || (cp >= 0x80 && cp <= 0x9F);
}

std::string codePointText(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// The first control character in the raw bytes, where pugixml would stop
// at a NUL and let what follows pass unseen. Bytes that are not UTF-8 are
// left to the check of each text.
std::optional<std::string> rawControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = decodeUtf8(text, i, &cp);
    if (n > 0 && isControl(cp))
      return "control character " + codePointText(cp) + " at byte " + std::to_string(i);
    i += n == 0 ? 1 : n;
  }
  return std::nullopt;
}

// The first character reference (&#N; or &#xH;) in text that stands for a
// control character or for no XML character at all. Read before references
// are replaced: pugixml writes &#0; as a NUL that silently ends the text.
std::optional<std::string> badReference(std::string_view text) {
  for (std::size_t i = text.find("&#"); i != std::string_view::npos; i = text.find("&#", i + 2)) {
    std::size_t k = i + 2;
    const bool hex = k < text.size() && text[k] == 'x';
    if (hex) ++k;
    unsigned long value = 0;
    bool any = false;
    for (; k < text.size() && text[k] != ';'; ++k) {
      const char c = text[k];
      const int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
      if (digit < 0) break;
      any = true;
      value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
      if (value > 0x10FFFF) break;
    }
    const bool ended = k < text.size() && text[k] == ';';
    const char32_t cp = static_cast<char32_t>(value);
    if (!any || !ended || value > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
        cp == 0xFFFF)
      return "character reference \"" +
             std::string(text.substr(i, std::min<std::size_t>(k - i + 1, 16))) +
             "\" names no XML character";
    if (isControl(cp)) return "character reference to control character " + codePointText(cp);
  }
  return std::nullopt;
}

// A text or attribute value as the services read it: UTF-8 without
// control characters.
std::optional<std::string> badText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = decodeUtf8(text, i, &cp);
    if (n == 0) return "bytes that are not UTF-8";
    if (isControl(cp)) return "control character " + codePointText(cp);
    i += n;
  }
  return std::nullopt;
}

// An element's name for a reason, cut short: a name can be as long as the
// document, and the reason goes to the client and the log.
std::string shownElement(pugi::xml_node element) {
  constexpr std::size_t kShownElementName = 64;
  const std::string_view name = element.name();
  if (name.size() <= kShownElementName) return "<" + std::string(name) + ">";
  return "<" + std::string(name.substr(0, kShownElementName)) + "...>";
}

std::string placeOf(pugi::xml_node n) {
  return " in " + shownElement(n.type() == pugi::node_element ? n : n.parent());
}

}  // namespace

std::string_view XmlElement::localName() const {
  return splitQName(nameOf(node_)).second;
}

std::string XmlElement::lookupPrefix(std::string_view prefix) const {
  const std::string attributeName = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  // The reserved prefix needs no declaration.
  if (prefix == "xml") return kXmlNamespace;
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

namespace {

// Attributes unique on each element, by name (which covers a prefix
// declared twice) and by namespace and local name (a:x and b:x with a and b
// bound to one URI), as Namespaces in XML requires. Each prefix is looked
// up once per element; with kXmlAttributeLimit that keeps the check short
// however the attributes are written.
std::optional<std::string> duplicateAttribute(pugi::xml_node element) {
  std::vector<std::string_view> names;
  std::vector<std::pair<std::string_view, std::string_view>> prefixed;  // prefix, local
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    if (names.size() == kXmlAttributeLimit)
      return "more than " + std::to_string(kXmlAttributeLimit) + " attributes" + placeOf(element);
    names.emplace_back(a.name());
    auto [prefix, local] = splitQName(a.name());
    if (!prefix.empty() && prefix != "xmlns") prefixed.emplace_back(prefix, local);
  }
  std::sort(names.begin(), names.end());
  if (auto d = std::adjacent_find(names.begin(), names.end()); d != names.end())
    return "attribute " + std::string(*d) + " appears twice" + placeOf(element);
  // The URI of each prefix in use, from one walk up the ancestors; a
  // prefix bound nowhere (or to "") has none.
  std::map<std::string_view, std::optional<std::string_view>> uris;
  for (auto [prefix, local] : prefixed) uris.emplace(prefix, std::nullopt);
  std::size_t unresolved = uris.size();
  if (auto xml = uris.find("xml"); xml != uris.end()) {
    xml->second = kXmlNamespace;
    --unresolved;
  }
  for (pugi::xml_node n = element; n && n.type() == pugi::node_element && unresolved > 0;
       n = n.parent())
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      auto [xmlns, prefix] = splitQName(a.name());
      if (xmlns != "xmlns") continue;
      auto uri = uris.find(prefix);
      if (uri == uris.end() || uri->second) continue;
      uri->second = a.value();
      --unresolved;
    }
  std::vector<std::pair<std::string_view, std::string_view>> expanded;
  for (auto [prefix, local] : prefixed)
    if (std::optional<std::string_view> uri = uris[prefix]; uri && !uri->empty())
      expanded.emplace_back(*uri, local);
  std::sort(expanded.begin(), expanded.end());
  if (auto d = std::adjacent_find(expanded.begin(), expanded.end()); d != expanded.end())
    return "attribute {" + std::string(d->first) + "}" + std::string(d->second) + " appears twice" +
           placeOf(element);
  return std::nullopt;
}

// What the document holds outside its root element: one declaration,
// first, and nothing but markup pugixml drops (comments, blanks).
std::optional<std::string> badTopLevel(pugi::xml_document& document) {
  int elements = 0;
  for (pugi::xml_node n = document.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_doctype: return "a document type declaration (DTD) is not accepted";
      case pugi::node_declaration: {
        if (n != document.first_child()) return "an XML declaration after the start";
        const char* encoding = n.attribute("encoding").value();
        if (*encoding != '\0' && strcasecmp(encoding, "UTF-8") != 0)
          return std::string("encoding ") + encoding + " is not accepted; send UTF-8";
        break;
      }
      case pugi::node_element:
        if (++elements > 1) return "a second root element " + shownElement(n);
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata: return "text outside the root element";
      default: break;
    }
  }
  if (elements == 0) return "no root element";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::parse(const std::string& text, std::string* error) {
  if (std::optional<std::string> why = rawControl(text)) {
    *error = *why;
    return nullptr;
  }
  // parse_doctype keeps a DTD as a node, so that it can be refused; no
  // entity is ever expanded (pugixml knows only the five predefined ones
  // and character references). parse_fragment keeps text and elements
  // beside the root, which pugixml would otherwise drop or pass over, so
  // that they can be refused too.
  const unsigned options =
      pugi::parse_default | pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment;
  auto doc = std::unique_ptr<XmlDocument>(new XmlDocument());
  auto load = [&](unsigned o) {
    pugi::xml_parse_result r =
        doc->document_.load_buffer(text.data(), text.size(), o, pugi::encoding_utf8);
    if (!r)
      *error = std::string("not well-formed XML at byte ") + std::to_string(r.offset) + ": " +
               r.description();
    return static_cast<bool>(r);
  };
  // First with character references as written, each checked; then as the
  // services read it.
  if (!load(options & ~pugi::parse_escapes)) return nullptr;
  std::optional<std::string> why;
  walk(doc->document_, [&](pugi::xml_node n, int) {
    if (n.type() == pugi::node_pcdata) why = badReference(n.value());
    for (pugi::xml_attribute a = n.first_attribute(); a && !why; a = a.next_attribute())
      why = badReference(a.value());
    if (why) *why += placeOf(n);
    return !why;
  });
  if (!why && !load(options)) return nullptr;
  if (!why) why = badTopLevel(doc->document_);
  if (!why)
    walk(doc->document_, [&](pugi::xml_node n, int depth) {
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        if ((why = badText(n.value()))) *why += placeOf(n);
        return !why;
      }
      if (n.type() != pugi::node_element) return true;
      if (depth > kXmlDepthLimit) {
        why = "elements nest deeper than " + std::to_string(kXmlDepthLimit);
        return false;
      }
      for (pugi::xml_attribute a = n.first_attribute(); a && !why; a = a.next_attribute())
        if ((why = badText(a.value())))
          *why += std::string(" in attribute ") + a.name() + placeOf(n);
      if (!why) why = duplicateAttribute(n);
      return !why;
    });
  if (why) {
    *error = *why;
    return nullptr;
  }
  return doc;
}

XmlElement XmlDocument::root() const {
  return XmlElement(document_.document_element());
}

}  // namespace kxd::onvif
