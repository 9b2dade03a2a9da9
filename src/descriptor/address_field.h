// The device address field (the first tag-64 record) read in one place: its
// one-based flag, its span and the mask. The address mask built from it and
// the addresses it carries are encoding/address_field.h's.
#ifndef KXDLL_DESCRIPTOR_ADDRESS_FIELD_H
#define KXDLL_DESCRIPTOR_ADDRESS_FIELD_H

#include <cstdint>

#include "descriptor/record.h"
#include "descriptor/store.h"

namespace kx {

// The same tag holds parametrised command 64's value field.
constexpr std::int32_t kAddressFieldTag = 64;

// Byte 0 bit 7: addresses count from 1. The low nibble of byte 0 and byte 1:
// the span, a 12-bit two's complement number. From byte 2 on: the mask. A
// negative span -m makes an address mask of (m + 7) / 8 bytes; any other
// span, or a record too short to have one, makes none, and frames then
// carry no address.
struct AddressFieldLayout {
  bool present = false;  // there is a tag-64 record
  bool hasSpan = false;  // and it holds both span bytes
  bool oneBased = false;
  std::int32_t span = 0;         // -2048 to 2047
  bool hasMask = false;          // the span is negative
  std::int32_t blockLength = 0;  // bytes of the address mask, 1 to 256
  ByteView mask;                 // with the span; mask bit 0 on the block's last bit
};

// The layout of record; a record that is none gives present false.
AddressFieldLayout readAddressField(const DescriptorRecord& record);
// The layout of the store's first tag-64 record.
AddressFieldLayout readAddressField(const DescriptorStore* store);

}  // namespace kx

#endif
