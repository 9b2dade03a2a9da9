// Bit placement in frames. Frame bits count from the frame's end: frame bit
// k is bit k mod 8 of byte length - 1 - k / 8. Every operation only ORs bits
// in and never writes outside the frame.
#ifndef KXDLL_ENCODING_BITS_H
#define KXDLL_ENCODING_BITS_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

// Sets frame bit k. Returns false (writing nothing) when the bit lies before
// the frame's first byte.
bool setFrameBit(std::uint8_t* frame, std::int32_t length, std::uint64_t k);

// ORs the bytes into the frame so that, read as one big-endian number, their
// lowest bit lies on frame bit `bit`. Bits that fall before the frame's first
// byte are dropped. Returns -1, writing nothing, when the last byte's place
// lies before the frame's start (also for zero bytes).
int orBytesAtBit(std::uint8_t* frame, std::int32_t length, ByteView bytes, std::uint32_t bit);

// Gives the value's bits 0 to 31, in order, to the set bits of mask taken
// from mask bit 0 upward (mask bit j is bit j mod 8 of mask byte
// size - 1 - j / 8); mask bit j lies on frame bit valueBit + j.
void mapValueThroughMask(std::uint8_t* frame, std::int32_t length, std::uint32_t value,
                         std::uint32_t valueBit, ByteView mask);

// Where the eight frame bits from frame bit `bit` upward lie, for plans
// that place a byte there later: the byte holding the lower part and the one
// before it holding the upper part (-1 for one outside the frame), and the
// shift that puts a byte's bit 0 on frame bit `bit`.
struct BitPlace {
  std::int32_t low;
  std::int32_t high;
  unsigned shift;
};
BitPlace placeOfBit(std::int32_t length, std::uint64_t bit);

}  // namespace kx

#endif
