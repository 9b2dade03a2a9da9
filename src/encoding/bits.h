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

// A value field's mask as runs: each run of set bits inside one mask byte
// takes the next value bits, as mapValueThroughMask hands them out. Value
// bits valueShift upward, as many as width's set bits, land on frame bits
// frameBit upward. Every compiled value placement is made from these.
struct ValueRun {
  std::uint8_t valueShift;  // below 32
  std::uint8_t width;       // (1 << bits) - 1
  std::uint32_t frameBit;
};
constexpr int kMaxValueRuns = 8;

// The runs of mask (mask bit 0 on frame bit valueBit) into runs; false when
// there are more than kMaxValueRuns of them before the value's 32 bits are
// given out.
bool valueRunsOf(ByteView mask, std::uint32_t valueBit, ValueRun* runs, std::uint8_t* count);

// A run's bits of value, shifted to the bottom.
inline std::uint32_t runBits(const ValueRun& r, std::uint32_t value) {
  return (value >> r.valueShift) & r.width;
}

}  // namespace kx

#endif
