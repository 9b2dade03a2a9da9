// Closing a frame with the checksum that the descriptor's settings record
// prescribes, and packed BCD for numbers that go into frames.
#ifndef KXDLL_ENCODING_SETTINGS_H
#define KXDLL_ENCODING_SETTINGS_H

#include <cstdint>

#include "descriptor/settings_record.h"
#include "descriptor/store.h"

namespace kx {

// Writes the checksum into the frame's last byte. Returns 0 when the frame
// was closed or the settings ask for none, -1 for an invalid checksum class
// (the frame is then untouched). A frame of length 0 is never written.
int applyChecksum(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length);

// The sum or XOR (by checksumClass) of frame[first] .. frame[end - 1]; 0
// for an empty range. The fold applyChecksum does, for plans that keep it.
std::uint8_t foldChecksum(std::uint8_t checksumClass, const std::uint8_t* frame, std::int32_t first,
                          std::int32_t end);

// Writes the checksum byte from the folded value acc by the rule's form
// (plain, inverted, negated, or the byte kept), bit 7 cleared when the
// rule asks.
inline void closeChecksum(const ChecksumRule& rule, std::uint8_t acc, std::uint8_t& out) {
  switch (rule.form) {
    case kChecksumPlain: out = acc; break;
    case kChecksumInverted: out = static_cast<std::uint8_t>(~acc); break;
    case kChecksumNegated: out = static_cast<std::uint8_t>(0u - acc); break;
    case kChecksumKept: break;
  }
  if (rule.clearBit7) out &= 0x7F;
}

// The eight lowest decimal digits of value in packed BCD; negative values
// bring in the two's-complement bits of their negative remainders.
std::uint32_t bcdEncode(std::int32_t value);

inline bool bcdFlag(const DescriptorStore* store) {
  return bcdValues(store->settings);
}

}  // namespace kx

#endif
