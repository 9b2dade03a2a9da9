// A quick test that a run of bytes may be a frame the descriptor sends,
// before the full decoding: for each frame length, the byte values each
// position can hold in any frame the decoder could accept (intact or
// damaged, at any address). It only ever says no to bytes that would
// decode as unknown, so decoding stays exactly as it was.
#ifndef KXD_SIMULATE_FRAME_FILTER_H
#define KXD_SIMULATE_FRAME_FILTER_H

#include <bitset>
#include <cstdint>
#include <vector>

#include "format/bytes.h"

namespace kxsim {

// A frame the descriptor sends, and the bits of it that may differ on the
// line (a value field, the address, a speed).
struct FrameShape {
  kxd::Bytes frame;
  kxd::Bytes variable;  // as long as frame; a bit set: that bit may be either
};

class FrameFilter {
 public:
  // Every byte before firstFixed (the address block the driver ORs over a
  // frame's first bytes) may hold anything, and so may the last byte when
  // lastFree (a checksum recomputed, or mended when damaged).
  FrameFilter(std::size_t firstFixed, bool lastFree)
      : firstFixed_(firstFixed), lastFree_(lastFree) {}

  void add(const FrameShape& shape);
  // False only when no shape added can be these bytes.
  bool mayBe(const std::uint8_t* bytes, std::size_t size) const {
    if (size >= byLength_.size() || byLength_[size].empty()) return false;
    const std::vector<std::bitset<256>>& allowed = byLength_[size];
    for (std::size_t i = 0; i < size; ++i)
      if (!allowed[i][bytes[i]]) return false;
    return true;
  }

 private:
  std::size_t firstFixed_;
  bool lastFree_;
  std::vector<std::vector<std::bitset<256>>> byLength_;  // [length][position]
};

// The bits in which encoded differs from base, ORed into variable (for
// frames as long as base only).
void markDifferences(const kxd::Bytes& base, const std::uint8_t* encoded, std::size_t size,
                     kxd::Bytes& variable);

}  // namespace kxsim

#endif
