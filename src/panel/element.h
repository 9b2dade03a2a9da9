// The element record (tag 10) of the control panel: position, flags, kind,
// then the element's text or image bytes. Shared by the capability document
// and the icon lookup.
#ifndef KXDLL_PANEL_ELEMENT_H
#define KXDLL_PANEL_ELEMENT_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

constexpr int kElementTag = 10;
constexpr int kAuxTextTag = 9;
constexpr int kButtonCommandTag = 104;
// Bytes before an element's text or image bytes.
constexpr std::uint32_t kElementHeadSize = 4;

struct PanelElement {
  std::uint8_t positionFirst;
  std::uint8_t positionSecond;
  std::uint8_t flags;
  std::uint8_t kind;
  ByteView bytes;  // from payload offset 4 to the payload's end
  std::uint32_t payloadLength;

  bool softKey() const { return (flags & 0x10) != 0; }
  int tilesCode() const { return flags & 0x03; }
  bool image() const { return kind == 0; }
  // Groups 1 to 8 for kinds 24 to 31; 0 for every other kind.
  std::uint32_t radioGroup() const { return kind >= 24 && kind <= 31 ? kind - 23u : 0u; }
};

// False when the record's payload is shorter than the element's four fixed
// bytes: such a record is no usable element.
bool readElement(const DescriptorRecord& record, PanelElement& element);

}  // namespace kx

#endif
