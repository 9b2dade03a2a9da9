// The three bit placement operations every encoder uses.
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

void mapValueThroughMask(std::uint8_t* frame, std::int32_t length, std::uint32_t value,
                         std::uint32_t valueBit, ByteView mask) {
  const std::uint32_t maskBytes = mask.size();
  std::uint32_t k = 0;  // next value bit
  for (std::uint32_t fromEnd = 0; fromEnd < maskBytes && k < 32; ++fromEnd) {
    const std::uint8_t m = mask.at(maskBytes - 1 - fromEnd);
    for (unsigned b = 0; b < 8 && k < 32; ++b) {
      if ((m & (1u << b)) == 0) continue;
      if ((value >> k) & 1u) {
        setFrameBit(frame, length, static_cast<std::uint64_t>(valueBit) + 8ull * fromEnd + b);
      }
      ++k;  // also when the bit was 0 or fell before the frame
    }
  }
}

}  // namespace kx
