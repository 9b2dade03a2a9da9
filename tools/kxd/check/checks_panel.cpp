// Checks of the capability document: its length against the driver's
// buffer, descriptor texts that the driver puts into it unescaped, texts the
// driver cuts, and element bytes that it would print as text.
#include "check/checks.h"
#include "check/document.h"
#include "panel/capabilities.h"
#include "panel/element.h"

namespace kxd {

namespace {

constexpr std::uint32_t kLabelLimit = 63;
constexpr std::uint32_t kIconNamePayloadLimit = 16;

// Single-byte characters that read as text: no control bytes, and nothing
// but zero bytes after the first zero.
bool readsAsText(kx::ByteView bytes) {
  const std::uint32_t n = bytes.textLength();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = bytes.at(i);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  }
  for (std::uint32_t i = n; i < bytes.size(); ++i)
    if (bytes.at(i) != 0) return false;
  return true;
}

// Whether an element's bytes are image bytes: as the source wrote them, or
// for a binary, bytes that do not read as text.
bool carriesImage(const SubjectRecord& r, kx::ByteView bytes) {
  if (r.item != nullptr) {
    if (const Element* e = std::get_if<Element>(&r.item->body))
      return e->content == Element::Content::image;
  }
  return !readsAsText(bytes);
}

// The text that an element puts into the document, and as what; empty
// when it puts none.
struct ElementText {
  const char* what = nullptr;  // "soft key label", "icon name"
  kx::ByteView text;
};

ElementText elementText(const kx::PanelElement& e) {
  ElementText t;
  if (e.softKey()) {
    t.what = "soft key label";
    t.text = e.bytes.sub(0, e.bytes.textLength(kLabelLimit));
  } else if (e.payloadLength < kIconNamePayloadLimit) {
    t.what = "icon name";
    t.text = textOf(e.bytes);
  }
  return t;
}

// The characters of text that break the document; attribute texts stand
// between single quotes.
void checkMarkup(const Location& at, const std::string& what, kx::ByteView text, bool attribute,
                 Findings& out) {
  std::string breaking, quotes;
  auto note = [](std::string& list, const char* name) {
    if (list.find(name) != std::string::npos) return;
    list += list.empty() ? "" : " and ";
    list += name;
  };
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(text.at(i));
    if (c == '<') note(breaking, "a '<'");
    if (c == '&') note(breaking, "an '&'");
    if (attribute && c == '\'') note(breaking, "an apostrophe");
    if (attribute && c == '"') note(quotes, "a double quote");
  }
  const std::string head = what + " '" + shown(text) + "' holds ";
  if (!breaking.empty())
    out.error(at, "document-markup",
              head + breaking +
                  ": the driver puts descriptor texts into the capability document unescaped, "
                  "so hosts that read it as XML fail or misread the element");
  if (!quotes.empty())
    out.warning(at, "document-quote",
                head + quotes +
                    ": the driver writes it unescaped between single quotes; hosts that quote "
                    "attributes again misread it");
}

// The interface text as the document prints it: the type before the first
// colon and the first word after it.
struct InterfaceParts {
  bool colon = false;
  kx::ByteView type, settings, rest;
  kx::ByteView afterColon;  // leading blanks skipped
};

bool blank(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

InterfaceParts interfaceParts(kx::ByteView text) {
  InterfaceParts p;
  std::uint32_t colon = 0;
  while (colon < text.size() && text.at(colon) != ':') ++colon;
  p.colon = colon < text.size();
  p.type = text.sub(0, colon);
  std::uint32_t start = colon + 1;
  while (start < text.size() && blank(text.at(start))) ++start;
  p.afterColon = text.sub(start);
  std::uint32_t end = start;
  while (end < text.size() && !blank(text.at(end))) ++end;
  p.settings = text.sub(start, end > start ? end - start : 0);
  std::uint32_t more = end;
  while (more < text.size() && blank(text.at(more))) ++more;
  p.rest = text.sub(more);
  return p;
}

// Icon names are short words ("up", "zoom-in", "pat1"); a text with a blank
// in it, or one that starts with a capital letter, was meant for people.
bool looksLikeLabel(kx::ByteView text) {
  if (text.empty()) return false;
  for (std::uint32_t i = 0; i < text.size(); ++i)
    if (text.at(i) == ' ') return true;
  const std::uint8_t first = text.at(0);
  const bool capitalLatin1 = first >= 0xC0 && first <= 0xDE && first != 0xD7;
  return (first >= 'A' && first <= 'Z') || capitalLatin1;
}

std::string idList(const std::vector<std::string>& ids) {
  std::string s;
  const bool all = ids.size() <= 5;
  for (std::size_t i = 0; i < ids.size() && (all || i < 4); ++i) s += (i ? ", " : "") + ids[i];
  if (!all) s += ", ..., " + ids.back();
  return s;
}

}  // namespace

void checkDocumentSize(const Subject& s, Findings& out) {
  DocumentLayout d = layoutDocument(s);
  if (d.unitsInReal == d.units.size()) return;
  std::vector<std::string> lost;
  int lostAux = 0;
  const SubjectRecord* first = nullptr;
  for (std::size_t i = d.unitsInReal; i < d.units.size(); ++i) {
    const DocumentUnit& u = d.units[i];
    if (!u.element) {
      ++lostAux;
      continue;
    }
    lost.push_back(u.id);
    if (first == nullptr) first = u.record;
  }
  const std::size_t limit = kx::kCapabilityBufferSize - 1;
  std::string what;
  if (!lost.empty())
    what = "the last " + std::to_string(lost.size()) +
           (lost.size() == 1 ? " element (id " : " elements (ids ") + idList(lost) + ")";
  if (lostAux > 0)
    what += (what.empty() ? "the last " : " and ") + std::to_string(lostAux) +
            (lostAux == 1 ? " aux text" : " aux texts");
  out.error(first ? s.at(*first) : s.whole(), "document-too-long",
            "the capability document needs " + std::to_string(d.full.size()) + " characters, " +
                std::to_string(d.full.size() - limit) + " more than the " + std::to_string(limit) +
                " that the driver's buffer holds: " + what +
                (lost.size() + lostAux == 1 ? " is" : " are") + " left out");
}

void checkDocumentTexts(const Subject& s, Findings& out) {
  bool interfaceSeen = false;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() == 13 && !interfaceSeen) {
      interfaceSeen = true;
      InterfaceParts p = interfaceParts(textOf(r.payload()));
      checkMarkup(s.at(r), "interface type", p.type.sub(0, kLabelLimit), false, out);
      checkMarkup(s.at(r), "interface settings", p.settings.sub(0, kLabelLimit), false, out);
    } else if (r.tag() == kx::kAuxTextTag) {
      checkMarkup(s.at(r), "aux text", textOf(r.payload()), true, out);
    } else if (r.tag() == kx::kElementTag) {
      kx::PanelElement e;
      if (!kx::readElement(r.record, e)) continue;
      ElementText t = elementText(e);
      if (t.what != nullptr && !carriesImage(r, e.bytes))
        checkMarkup(s.at(r, "text"), t.what, t.text, true, out);
    }
  }
}

void checkTextLengths(const Subject& s, Findings& out) {
  bool interfaceSeen = false;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() == 13 && !interfaceSeen) {
      interfaceSeen = true;
      const kx::ByteView text = textOf(r.payload());
      InterfaceParts p = interfaceParts(text);
      if (!p.colon)
        out.warning(s.at(r), "interface-format",
                    "interface text '" + shown(text) +
                        "' has no colon: the document gets it whole as the type and empty "
                        "settings; write it as type:settings");
      else if (!p.rest.empty())
        out.warning(s.at(r), "interface-format",
                    "interface settings '" + shown(p.afterColon) + "': only the first word, '" +
                        shown(p.settings) + "', goes into the document");
      if (p.type.size() > kLabelLimit)
        out.warning(s.at(r), "text-too-long",
                    "interface type of " + std::to_string(p.type.size()) +
                        " characters: the driver cuts it to its first 63");
      if (p.settings.size() > kLabelLimit)
        out.warning(s.at(r), "text-too-long",
                    "interface settings of " + std::to_string(p.settings.size()) +
                        " characters: the driver cuts them to their first 63");
    } else if (r.tag() == kx::kElementTag) {
      kx::PanelElement e;
      if (!kx::readElement(r.record, e) || !e.softKey()) continue;
      const std::uint32_t n = e.bytes.textLength();
      if (n > kLabelLimit && !carriesImage(r, e.bytes))
        out.warning(s.at(r, "text"), "text-too-long",
                    "soft key label of " + std::to_string(n) +
                        " characters: the driver cuts it to its first 63");
    }
  }
}

void checkElementTexts(const Subject& s, Findings& out) {
  for (const SubjectRecord& r : s.records()) {
    kx::PanelElement e;
    if (r.tag() != kx::kElementTag || !kx::readElement(r.record, e) || e.softKey()) continue;
    if (e.bytes.empty() || carriesImage(r, e.bytes)) continue;
    const kx::ByteView text = textOf(e.bytes);
    const std::string advice =
        "; a label goes into an aux text just before the element (or make the element a soft "
        "key, whose text is its label)";
    if (e.payloadLength < kIconNamePayloadLimit) {
      if (looksLikeLabel(text))
        out.warning(
            s.at(r, "text"), "icon-name-label",
            "element text '" + shown(text) +
                "' reads like a label, but the driver makes it the icon name "
                "(icon='" +
                shown(text) +
                "'): an element text of 11 bytes or fewer, a written zero byte included, is an "
                "icon name" +
                advice);
    } else {
      out.warning(s.at(r, "text"), "element-text-unused",
                  "element text '" + shown(text) + "' (" + bytesCount(e.bytes.size()) +
                      ") is neither icon name nor label: from 12 bytes on the document shows "
                      "nothing of it, and kxdll_getIcon hands it out as image bytes" +
                      advice);
    }
  }
}

void checkElementContent(const Subject& s, Findings& out) {
  const SubjectRecord* pendingAux = nullptr;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() == kx::kAuxTextTag) pendingAux = &r;
    kx::PanelElement e;
    if (r.tag() != kx::kElementTag || !kx::readElement(r.record, e)) continue;
    // A soft key drops the aux text that waits for it.
    if (e.softKey() && pendingAux != nullptr)
      out.warning(s.at(*pendingAux), "aux-dropped",
                  "aux text '" + shown(textOf(pendingAux->payload())) +
                      "' stands before a soft key, which drops it: it is printed nowhere");
    pendingAux = nullptr;
    if (e.bytes.empty() || !carriesImage(r, e.bytes)) continue;
    const Location at = s.at(r, {"image", "file"});
    if (e.softKey())
      out.error(at, "image-as-text",
                "soft key carries " + std::to_string(e.bytes.size()) +
                    " image bytes, but a soft key's bytes are its label: the document shows "
                    "them as label='...'");
    else if (e.payloadLength < kIconNamePayloadLimit)
      out.error(at, "image-as-text",
                "element with a payload of " + bytesCount(e.payloadLength) +
                    " carries image bytes, but below 16 payload bytes the driver reads them as "
                    "an icon name and puts them into the document as icon='...'");
  }
}

}  // namespace kxd
