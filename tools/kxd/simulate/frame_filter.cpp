// The byte values each position of a frame length may hold, gathered from
// the shapes of every frame the descriptor sends.
#include "simulate/frame_filter.h"

namespace kxsim {

void FrameFilter::add(const FrameShape& shape) {
  const std::size_t n = shape.frame.size();
  if (n == 0) return;
  if (byLength_.size() <= n) byLength_.resize(n + 1);
  std::vector<std::bitset<256>>& allowed = byLength_[n];
  if (allowed.empty()) allowed.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < firstFixed_ || (lastFree_ && i + 1 == n)) {
      allowed[i].set();
      continue;
    }
    const unsigned variable = i < shape.variable.size() ? shape.variable[i] : 0u;
    const unsigned fixed = shape.frame[i] & ~variable & 0xFFu;
    for (unsigned v = 0; v < 256; ++v)
      if ((v & ~variable & 0xFFu) == fixed) allowed[i].set(v);
  }
}

void markDifferences(const kxd::Bytes& base, const std::uint8_t* encoded, std::size_t size,
                     kxd::Bytes& variable) {
  if (size != base.size()) return;
  variable.resize(base.size(), 0);
  for (std::size_t i = 0; i < size; ++i)
    variable[i] = static_cast<std::uint8_t>(variable[i] | (base[i] ^ encoded[i]));
}

}  // namespace kxsim
