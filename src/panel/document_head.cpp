// The document's head: interface record, pan and tilt ranges, preset range,
// the supports element with the focus and iris pieces, and the address
// parameter.
#include <cstdint>

#include "descriptor/address_field.h"
#include "descriptor/interface_record.h"
#include "descriptor/store.h"
#include "driver/leading_number.h"
#include "panel/capabilities.h"

namespace kx {
namespace {

// The interface record as "type:settings", split and cut.
void writeInterface(TextWriter& out, const DescriptorRecord& record) {
  const InterfaceText text = readInterfaceRecord(record);
  out.append("<panRange>0-7999</panRange><tiltRange>0-4999</tiltRange>");
  out.append("<interface><type>");
  out.append(text.type);
  out.append("</type><settings>");
  out.append(text.settings);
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
  if (const AddressFieldLayout address = readAddressField(store); address.present) {
    out.append("<parameter name='address'>");
    out.append(address.oneBased ? "1" : "0");
    out.append("</parameter>");
  }
}

}  // namespace kx
