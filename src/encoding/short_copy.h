// Copying a frame of a few bytes without a call: frames are short, and a
// library copy of a length known only at run time costs more than the
// frame itself. Two overlapping moves of the widest size that fits.
#ifndef KXDLL_ENCODING_SHORT_COPY_H
#define KXDLL_ENCODING_SHORT_COPY_H

#include <cstdint>
#include <cstring>

namespace kx {

// Copies exactly n bytes (n at most 8), reading and writing none outside
// them.
inline void copyUpTo8(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The same for any n; frames of at most 64 bytes without a call.
inline void copyShort(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n > 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    copyUpTo8(to, from, n);
  }
}

}  // namespace kx

#endif
