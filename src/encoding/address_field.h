// The device address as frames carry it: the address mask built from the
// address field (descriptor/address_field.h reads its layout), and which
// addresses it can carry.
#ifndef KXDLL_ENCODING_ADDRESS_FIELD_H
#define KXDLL_ENCODING_ADDRESS_FIELD_H

#include <cstddef>
#include <cstdint>

#include "descriptor/address_field.h"
#include "descriptor/store.h"

namespace kx {

// The address mask for address: a new zero-filled block with the address in
// it, its length written to *addressMaskLength. Without a tag-64 record:
// null, length untouched. A span that is not negative, or a record too short
// to have one: null, length 0. Memory that cannot be had: null, length -1.
// With room, the block holds room more bytes from addressMaskRoom(length)
// on, for the instance's finished frames: one block, freed with the mask.
std::uint8_t* makeAddressMask(const DescriptorStore* store, std::int32_t address,
                              std::int32_t* addressMaskLength, std::size_t room = 0);

// Where the room after a mask of length bytes starts: 8-byte aligned.
inline std::size_t addressMaskRoom(std::int32_t length) {
  return (static_cast<std::size_t>(length) + 7) & ~static_cast<std::size_t>(7);
}

// Whether the address field carries address whole: after the one-based
// step and the BCD step the value is not negative and every bit of it lands
// on a mask bit inside the block, so the mask reads back as the address.
// True for a descriptor whose frames carry no address.
bool addressFits(const DescriptorStore* store, std::int32_t address);

// The addresses the field carries, first to last: every address from first
// to last fits, first - 1 and last + 1 do not (a mask without a held bit
// carries its first address alone). False when frames carry no address.
bool addressRange(const DescriptorStore* store, std::int32_t* first, std::int32_t* last);

}  // namespace kx

#endif
