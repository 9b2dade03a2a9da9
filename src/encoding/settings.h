// Closing a frame with the checksum that the descriptor's settings record
// prescribes (through encoding/frame_finish.h's checksum plan), and packed
// BCD for numbers that go into frames.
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

// The eight lowest decimal digits of value in packed BCD; negative values
// bring in the two's-complement bits of their negative remainders.
std::uint32_t bcdEncode(std::int32_t value);

inline bool bcdFlag(const DescriptorStore* store) {
  return bcdValues(store->settings);
}

}  // namespace kx

#endif
