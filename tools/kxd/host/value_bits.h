// Reading values back out of frames: the inverse of the driver's value
// placement through a mask (set mask bits, from mask bit 0 upward, carry the
// value's bits 0 to 31), and the numbers such bits can stand for once BCD
// and one-based counting are undone.
#ifndef KXD_HOST_VALUE_BITS_H
#define KXD_HOST_VALUE_BITS_H

#include <cstdint>
#include <vector>

#include "descriptor/record.h"

namespace kxd {

struct MaskedBits {
  std::uint32_t bits = 0;  // value bit k set when frame bit valueBit + j(k) is set
  int width = 0;           // how many value bits the mask carries, at most 32
};

// Value bits whose frame bit lies before the frame's first byte read as 0.
MaskedBits readValueThroughMask(const std::uint8_t* frame, std::int32_t length,
                                std::uint32_t valueBit, kx::ByteView mask);

// The values that, written through a field of the given width, give these
// bits: the plain reading first, then the wrapped one a negative value
// leaves (all ones: -1; under BCD the negative digit patterns). oneBased
// adds the 1 that the driver takes off.
std::vector<std::int32_t> valuesForBits(std::uint32_t bits, int width, bool bcd, bool oneBased);

// Every value of bits with some of the `free` bits cleared: the bits under
// a template's own ones may or may not be the value's. Gives bits alone
// when more than 8 bits are free.
std::vector<std::uint32_t> bitsWithFreeOnes(std::uint32_t bits, std::uint32_t free);

}  // namespace kxd

#endif
