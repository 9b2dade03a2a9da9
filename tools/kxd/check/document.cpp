// Splitting the document into units: the driver appends each unit whole and
// nothing after the first that does not fit, so a unit starts where a
// document cut just there ends there.
#include "check/document.h"

#include "check/checks.h"
#include "check/probe.h"
#include "panel/capabilities.h"
#include "panel/element.h"

namespace kxd {

namespace {

constexpr std::size_t kDocumentEndLength = 7;  // "</caps>"

// The document of the instance in a buffer of capacity bytes.
std::string build(DriverInstance* instance, std::size_t capacity) {
  std::string buffer(capacity, '\0');
  std::size_t n = kx::buildCapabilityDocument(instance, buffer.data(), capacity);
  buffer.resize(n);
  return buffer;
}

std::string fullDocument(DriverInstance* instance, std::size_t size) {
  for (std::size_t capacity = 32 * size + 8192;; capacity *= 2) {
    std::string doc = build(instance, capacity);
    if (doc.size() + 1 < capacity) return doc;
  }
}

// Characters before the first unit: the document of the same records
// without elements and aux texts, which change nothing in its head.
std::size_t headLength(const Subject& s) {
  const Bytes kept = withoutTags(s, {kx::kElementTag, kx::kAuxTextTag});
  ProbeInstance head(kept);
  return build(head.get(), kx::kCapabilityBufferSize).size() - kDocumentEndLength;
}

std::string idOf(const std::string& unit) {
  std::size_t at = unit.find("id='");
  if (at == std::string::npos) return "";
  at += 4;
  return unit.substr(at, unit.find('\'', at) - at);
}

}  // namespace

DocumentLayout layoutDocument(const Subject& s) {
  DocumentLayout layout;
  ProbeInstance probe(s.loaded());
  layout.real = probe.capabilities();
  layout.full = fullDocument(probe.get(), s.loaded().size());
  layout.headLength = headLength(s);
  const std::string& full = layout.full;
  const std::size_t end = full.size() - kDocumentEndLength;

  // Every unit starts with one of these; text inside a unit may hold them
  // too, which the driver's own cut tells apart.
  std::vector<std::size_t> boundaries = {layout.headLength};
  for (std::size_t at = layout.headLength + 1; at < end; ++at) {
    if (full.compare(at, 14, "<element pos='") != 0 && full.compare(at, 5, "<aux>") != 0) continue;
    if (build(probe.get(), at + kDocumentEndLength + 1).size() == at + kDocumentEndLength)
      boundaries.push_back(at);
  }
  boundaries.push_back(end);

  std::vector<const SubjectRecord*> elements;
  for (const SubjectRecord& r : s.records()) {
    kx::PanelElement e;
    if (r.tag() == kx::kElementTag && kx::readElement(r.record, e)) elements.push_back(&r);
  }
  std::size_t nextElement = 0;
  const std::size_t realEnd = layout.real.size() - kDocumentEndLength;
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    DocumentUnit u;
    u.text = full.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
    u.element = u.text.compare(0, 9, "<element ") == 0;
    if (u.element) {
      u.id = idOf(u.text);
      if (nextElement < elements.size()) u.record = elements[nextElement++];
    }
    if (boundaries[i + 1] <= realEnd) ++layout.unitsInReal;
    layout.units.push_back(std::move(u));
  }
  return layout;
}

}  // namespace kxd
