// The document's head: interface record, pan and tilt ranges, preset range,
// the supports element with the focus and iris pieces, and the address
// parameter.
#include <cstdint>

#include "descriptor/store.h"
#include "driver/leading_number.h"
#include "panel/capabilities.h"

namespace kx {
namespace {

// Cut for the interface type and settings; also bounds the head's length.
constexpr std::uint32_t kHeadTextLimit = 63;

bool isBlankByte(std::uint8_t b) {
  return isBlank(static_cast<char>(b));
}

// The first tag-13 record's text as "type:settings". Without a colon the
// whole text is the type and the settings are empty.
void writeInterface(TextWriter& out, const DescriptorRecord& record) {
  ByteView payload = record.payload();
  ByteView text = payload.sub(0, payload.textLength());
  std::uint32_t colon = 0;
  while (colon < text.size() && text.at(colon) != ':') ++colon;
  ByteView type = text.sub(0, colon < kHeadTextLimit ? colon : kHeadTextLimit);
  std::uint32_t start = colon + 1;  // past the end when there is no colon
  while (start < text.size() && isBlankByte(text.at(start))) ++start;
  std::uint32_t end = start;
  while (end < text.size() && !isBlankByte(text.at(end)) && end - start < kHeadTextLimit) ++end;
  ByteView settings = text.sub(start, end > start ? end - start : 0);
  out.append("<panRange>0-7999</panRange><tiltRange>0-4999</tiltRange>");
  out.append("<interface><type>");
  out.append(type);
  out.append("</type><settings>");
  out.append(settings);
  out.append("</settings></interface>");
}

// Bit 0: the manual command's tag is present; bit 1: the automatic one's.
struct ControlBits {
  int focus = 0;
  int iris = 0;
};

ControlBits findControls(const DescriptorStore* store) {
  ControlBits bits;
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r)) {
    switch (r.tag()) {
      case 19: bits.focus |= 1; break;
      case 33: bits.focus |= 2; break;
      case 20: bits.iris |= 1; break;
      case 35: bits.iris |= 2; break;
      default: break;
    }
  }
  return bits;
}

// An automatic command without the manual one announces nothing.
void writeControl(TextWriter& out, const char* name, int bits) {
  if ((bits & 1) == 0) return;
  out.append(name);
  out.append((bits & 2) != 0 ? "='auto' " : "='manual' ");
}

}  // namespace

std::int32_t presetCount(const DescriptorStore* store) {
  if (DescriptorRecord r = findRecord(store, 86, 0)) return r.payload().u16(0);
  return countRecords(store, 102);
}

void writeDocumentHead(TextWriter& out, const DescriptorStore* store) {
  out.append("<caps>");
  if (DescriptorRecord r = findRecord(store, 13, 0)) writeInterface(out, r);
  out.append("<presetRange>1-");
  out.appendNumber(presetCount(store));
  out.append("</presetRange>");
  out.append("<supports ");
  if (hasRecord(store, 4) || hasRecord(store, 16)) out.append("ptz='1' ");
  if (hasRecord(store, 101)) out.append("mux='1' ");
  ControlBits controls = findControls(store);
  writeControl(out, "focus", controls.focus);
  writeControl(out, "iris", controls.iris);
  out.append("/>");
  if (DescriptorRecord r = findRecord(store, 64, 0)) {
    out.append("<parameter name='address'>");
    out.append((r.payload().at(0) & 0x80) != 0 ? "1" : "0");
    out.append("</parameter>");
  }
}

}  // namespace kx
