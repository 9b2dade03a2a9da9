// Closing a frame with the checksum that the descriptor's settings record
// prescribes, and packed BCD for numbers that go into frames.
#ifndef KXDLL_ENCODING_SETTINGS_H
#define KXDLL_ENCODING_SETTINGS_H

#include <cstdint>

#include "descriptor/store.h"

namespace kx {

// Checksum classes (bits 4 to 7 of checksumMode).
enum ChecksumClass : std::uint8_t { kChecksumNone = 0, kChecksumXor = 1, kChecksumSum = 2 };

// Writes the checksum into the frame's last byte. Returns 0 when the frame
// was closed or the settings ask for none, -1 for an invalid checksum class
// (the frame is then untouched). A frame of length 0 is never written.
int applyChecksum(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length);

// The sum or XOR (by checksumClass) of frame[first] .. frame[end - 1]; 0
// for an empty range. The fold applyChecksum does, for plans that keep it.
std::uint8_t foldChecksum(std::uint8_t checksumClass, const std::uint8_t* frame, std::int32_t first,
                          std::int32_t end);

// Writes the checksum byte from the folded value acc by the form in mode's
// low bits (plain, inverted, negated, or the byte kept), bit 7 cleared
// when mode asks.
inline void closeChecksum(std::uint8_t mode, std::uint8_t acc, std::uint8_t& out) {
  switch (mode & 0x03) {
    case 0: out = acc; break;
    case 1: out = static_cast<std::uint8_t>(~acc); break;
    case 2: out = static_cast<std::uint8_t>(0u - acc); break;
    default: break;  // form 3: keep the byte that is there
  }
  if (mode & 0x04) out &= 0x7F;
}

// The eight lowest decimal digits of value in packed BCD; negative values
// bring in the two's-complement bits of their negative remainders.
std::uint32_t bcdEncode(std::int32_t value);

inline bool bcdFlag(const DescriptorStore* store) {
  return (store->settings.valueFlags & 1) != 0;
}

}  // namespace kx

#endif
