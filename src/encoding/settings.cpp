// Frame checksums (none, XOR, sum; plain, inverted, negated or kept; bit 7
// optionally cleared) and BCD conversion.
#include "encoding/settings.h"

namespace kx {

int applyChecksum(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length) {
  const std::uint8_t mode = store->settings.checksumMode;
  const std::uint8_t checksumClass = mode >> 4;
  if (checksumClass == kChecksumNone) return 0;
  if (checksumClass != kChecksumXor && checksumClass != kChecksumSum) return -1;
  if (length < 1) return 0;  // no checksum byte to write

  const std::uint8_t range = store->settings.checksumRange;
  const std::int32_t first = range >> 4;
  const std::int32_t end = length - (range & 0x0F) - 1;
  // One loop per class: the class is known before the first byte.
  std::uint8_t acc = 0;
  if (checksumClass == kChecksumXor) {
    for (std::int32_t i = first; i < end; ++i) acc = static_cast<std::uint8_t>(acc ^ frame[i]);
  } else {
    for (std::int32_t i = first; i < end; ++i) acc = static_cast<std::uint8_t>(acc + frame[i]);
  }
  std::uint8_t& out = frame[length - 1];
  switch (mode & 0x03) {
    case 0: out = acc; break;
    case 1: out = static_cast<std::uint8_t>(~acc); break;
    case 2: out = static_cast<std::uint8_t>(0u - acc); break;
    default: break;  // form 3: keep the byte that is there
  }
  if (mode & 0x04) out &= 0x7F;
  return 0;
}

std::uint32_t bcdEncode(std::int32_t value) {
  std::uint32_t result = 0;
  std::int32_t v = value;
  for (int k = 0; k < 8; ++k) {
    std::int32_t digit = v % 10;  // truncated: carries the sign of v
    result |= static_cast<std::uint32_t>(digit) << (4 * k);
    v /= 10;
  }
  return result;
}

}  // namespace kx
