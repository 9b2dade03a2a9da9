// The value field record of a parametrised command (tags 64 to 79, the
// command's own code) read in one place: where the value's bits go and
// through which mask.
#ifndef KXDLL_DESCRIPTOR_VALUE_FIELD_H
#define KXDLL_DESCRIPTOR_VALUE_FIELD_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

// Byte 0 bit 7: the value counts from 1 (value - 1 is written). The rest
// of bytes 0 and 1: the frame bit that mask bit 0 lies on. From byte 2 on:
// the mask. A payload shorter than 2 bytes has no mask and writes nothing.
struct ValueFieldLayout {
  bool hasMask;
  bool oneBased;
  std::uint32_t valueBit;  // 0 to 32767
  ByteView mask;
};

ValueFieldLayout readValueField(const DescriptorRecord& record);

}  // namespace kx

#endif
