// The bit placement operations every frame producer uses.
#include "encoding/bits.h"

namespace kx {

bool setFrameBit(std::uint8_t* frame, std::int32_t length, std::uint64_t k) {
  if (length <= 0) return false;
  const std::uint64_t fromEnd = k / 8;
  if (fromEnd >= static_cast<std::uint64_t>(length)) return false;
  frame[static_cast<std::uint64_t>(length) - 1 - fromEnd] |=
      static_cast<std::uint8_t>(1u << (k % 8));
  return true;
}

int orBytesAtBit(std::uint8_t* frame, std::int32_t length, ByteView bytes, std::uint32_t bit) {
  const std::int64_t start =
      static_cast<std::int64_t>(length) - static_cast<std::int64_t>(bytes.size()) - bit / 8;
  if (start < 0) return -1;
  const unsigned shift = bit % 8;
  for (std::uint32_t i = 0; i < bytes.size(); ++i) {
    const std::int64_t at = start + i;
    const unsigned b = bytes.at(i);
    frame[at] |= static_cast<std::uint8_t>(b << shift);
    if (shift != 0 && at >= 1) frame[at - 1] |= static_cast<std::uint8_t>(b >> (8 - shift));
  }
  return 0;
}

namespace {

// ORs the eight bits of bits onto frame bits at to at + 7, dropping those
// that lie before the frame's first byte: setFrameBit for a byte at a time.
void orByteAtBit(std::uint8_t* frame, std::int32_t length, std::uint8_t bits, std::uint64_t at) {
  const std::uint64_t n = static_cast<std::uint64_t>(length);
  const std::uint64_t fromEnd = at / 8;
  const std::uint32_t wide = static_cast<std::uint32_t>(bits) << (at % 8);
  if (fromEnd < n) frame[n - 1 - fromEnd] |= static_cast<std::uint8_t>(wide);
  if (fromEnd + 1 < n) frame[n - 2 - fromEnd] |= static_cast<std::uint8_t>(wide >> 8);
}

}  // namespace

void mapValueThroughMask(std::uint8_t* frame, std::int32_t length, std::uint32_t value,
                         std::uint32_t valueBit, ByteView mask) {
  if (length <= 0) return;
  const std::uint32_t maskBytes = mask.size();
  // The value bits not yet given a mask bit, the next one lowest. Every
  // mask bit takes one and shifts it out, so after 32 of them nothing is
  // left; once no set bit is left, no further mask byte can place one.
  std::uint32_t rest = value;
  for (std::uint32_t fromEnd = 0; fromEnd < maskBytes && rest != 0; ++fromEnd) {
    const std::uint8_t m = mask.at(maskBytes - 1 - fromEnd);
    std::uint8_t placed = 0;  // this mask byte's share, on its own set bits
    if (m == 0xFF) {
      placed = static_cast<std::uint8_t>(rest);
      rest >>= 8;
    } else {
      for (unsigned b = 0; b < 8; ++b) {
        if ((m & (1u << b)) == 0) continue;
        if (rest & 1u) placed = static_cast<std::uint8_t>(placed | (1u << b));
        rest >>= 1;
      }
    }
    if (placed != 0)
      orByteAtBit(frame, length, placed, static_cast<std::uint64_t>(valueBit) + 8ull * fromEnd);
  }
}

BitPlace placeOfBit(std::int32_t length, std::uint64_t bit) {
  // As orByteAtBit places a byte: bit 0 on frame bit `bit`.
  const std::uint64_t n = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  const std::uint64_t fromEnd = bit / 8;
  BitPlace p;
  p.low = fromEnd < n ? static_cast<std::int32_t>(n - 1 - fromEnd) : -1;
  p.high = fromEnd + 1 < n ? static_cast<std::int32_t>(n - 2 - fromEnd) : -1;
  p.shift = static_cast<unsigned>(bit % 8);
  return p;
}

bool valueRunsOf(ByteView mask, std::uint32_t valueBit, ValueRun* runs, std::uint8_t* count) {
  *count = 0;
  const std::uint32_t maskBytes = mask.size();
  std::uint32_t taken = 0;  // value bits given out: none are left after 32
  for (std::uint32_t fromEnd = 0; fromEnd < maskBytes && taken < 32; ++fromEnd) {
    unsigned m = mask.at(maskBytes - 1 - fromEnd);
    while (m != 0 && taken < 32) {
      const unsigned low = static_cast<unsigned>(__builtin_ctz(m));
      unsigned bits = 0;
      while (low + bits < 8 && (m >> (low + bits) & 1u) != 0) ++bits;
      if (*count == kMaxValueRuns) return false;
      ValueRun& r = runs[(*count)++];
      r.valueShift = static_cast<std::uint8_t>(taken);
      r.width = static_cast<std::uint8_t>((1u << bits) - 1);
      r.frameBit = valueBit + 8 * fromEnd + low;
      taken += bits;
      m &= ~(((1u << bits) - 1) << low);
    }
  }
  return true;
}

}  // namespace kx
