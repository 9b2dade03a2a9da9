// The short-frame helpers of the planned paths: copies that stay inside
// their bytes for every length, and the checksum folded from one word
// against the byte-by-byte fold for every range a short frame can have.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encoding/frame_plan.h"
#include "encoding/plan_use.h"
#include "encoding/settings.h"
#include "encoding/short_copy.h"

namespace {

constexpr std::uint8_t kCanary = 0xA5;
constexpr std::uint32_t kGuard = 16;

// Copies n bytes with copy into the middle of a guarded buffer: exactly
// the n bytes change, none before or after them.
template <class Copy>
void expectExactCopy(std::uint32_t n, Copy copy) {
  std::vector<std::uint8_t> from(n + 2 * kGuard), to(n + 2 * kGuard, kCanary);
  for (std::size_t k = 0; k < from.size(); ++k) from[k] = static_cast<std::uint8_t>(k * 7 + 1);
  copy(to.data() + kGuard, from.data() + kGuard, n);
  for (std::uint32_t k = 0; k < to.size(); ++k) {
    const bool inside = k >= kGuard && k < kGuard + n;
    EXPECT_EQ(to[k], inside ? from[k] : kCanary) << "length " << n << " byte " << k;
  }
}

TEST(ShortCopy, EveryLengthCopiesExactlyItsBytes) {
  for (std::uint32_t n = 0; n <= 80; ++n) expectExactCopy(n, kx::copyShort);
  for (std::uint32_t n = 0; n <= 8; ++n) expectExactCopy(n, kx::copyUpTo8);
}

// Every range of every frame of 1 to 8 bytes (first byte and tail of the
// checksum settings from 0 to 9), on random frames, both checksum classes:
// the word forms against foldChecksum over the same range.
TEST(FrameWord, FoldsAgreeWithTheByteFoldOnEveryShortRange) {
  std::mt19937 rng(31);
  int compared = 0;
  for (std::uint8_t kind : {kx::kChecksumXor, kx::kChecksumSum})
    for (std::uint32_t length = 1; length <= kx::kWordFrame; ++length)
      for (std::uint8_t first = 0; first <= 9; ++first)
        for (std::uint8_t tail = 0; tail <= 9; ++tail)
          for (int trial = 0; trial < 20; ++trial) {
            kx::ChecksumPlan c{};
            c.kind = kind;
            c.first = first;
            c.tail = tail;
            const kx::TemplatePlan t = kx::templateRange(c, kx::FrameSpan{0, length});
            std::uint8_t frame[kx::kWordFrame];
            for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(rng());
            const std::uint8_t expected =
                t.rangeFirst < t.rangeEnd ? kx::foldChecksum(kind, frame, t.rangeFirst, t.rangeEnd)
                                          : 0;
            std::uint64_t little = 0;
            for (std::uint32_t k = 0; k < kx::kWordFrame; ++k)
              little |= static_cast<std::uint64_t>(frame[k]) << (8 * k);
            ASSERT_EQ(kx::loadLittleEndianWord(frame), little);
            ASSERT_EQ(kx::foldWordValue(kind, kx::loadLittleEndianWord(frame) & t.rangeWord),
                      expected)
                << "length " << length << " first " << int{first} << " tail " << int{tail};
            ASSERT_EQ(kx::foldWordValue(kind, little & t.rangeWord), expected)
                << "length " << length << " first " << int{first} << " tail " << int{tail};
            ++compared;
          }
  EXPECT_EQ(compared, 2 * 8 * 10 * 10 * 20);
}

// The big-endian frame word: frame byte 0 in the top bits, and back.
TEST(FrameWord, BigEndianWordRoundTrips) {
  const std::uint8_t frame[kx::kWordFrame] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(kx::loadFrameWord(frame), 0x0123456789ABCDEFull);
  std::uint8_t back[kx::kWordFrame] = {};
  kx::storeFrameWord(back, 0x0123456789ABCDEFull);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 8), std::vector<std::uint8_t>(frame, frame + 8));
}

}  // namespace
