// The frame word that frames of up to eight bytes are built in: its
// checksum range folded in one step against the byte-by-byte fold for
// every range a short frame can have, and its byte order.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encoding/frame_finish.h"

namespace {

// Every range of every frame of 1 to 8 bytes (first byte and tail of the
// checksum settings from 0 to 9), on random frames, both checksum classes.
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
            std::uint8_t frame[kx::kWordFrame];
            for (std::uint8_t& b : frame) b = static_cast<std::uint8_t>(rng());
            const std::int32_t end = static_cast<std::int32_t>(length) - tail - 1;
            const std::uint8_t expected = kx::foldBytes(kind, frame, first, end);
            const std::uint64_t w = kx::frameWordOf(frame, length);
            ASSERT_EQ(kx::foldFrameWord(kind, w & kx::rangeWordOf(c, length)), expected)
                << "length " << length << " first " << int{first} << " tail " << int{tail};
            ++compared;
          }
  EXPECT_EQ(compared, 2 * 8 * 10 * 10 * 20);
}

// Closing a frame word and closing its bytes give the same frame, for every
// checksum form.
TEST(FrameWord, ClosesAsTheBytesClose) {
  std::mt19937 rng(5);
  for (std::uint8_t mode = 0; mode < 0x40; ++mode)
    for (std::uint32_t length = 1; length <= kx::kWordFrame; ++length) {
      kx::ProtocolSettings settings{};
      settings.checksumRange = static_cast<std::uint8_t>(rng() & 0x33);
      settings.checksumMode = mode;
      const kx::ChecksumPlan c = kx::checksumPlanOf(settings);
      std::uint8_t bytes[kx::kWordFrame];
      for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
      std::uint8_t room[kx::kFrameHeadroom + kx::kWordFrame];
      std::uint8_t* const word = room + kx::kFrameHeadroom;
      kx::storeFrameWord(
          word, kx::closeFrameWord(c, kx::frameWordOf(bytes, length), kx::rangeWordOf(c, length)),
          length);
      kx::closeFrame(c, bytes, static_cast<std::int32_t>(length));
      EXPECT_EQ(std::vector<std::uint8_t>(word, word + length),
                std::vector<std::uint8_t>(bytes, bytes + length))
          << "mode " << int{mode} << " length " << length;
    }
}

// Frame byte 0 in the top bits of a full word, the last byte in the low
// bits of any; stored back, the frame's bytes and nothing after them.
TEST(FrameWord, ByteOrderRoundTrips) {
  const std::uint8_t frame[kx::kWordFrame] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(kx::frameWordOf(frame, 8), 0x0123456789ABCDEFull);
  EXPECT_EQ(kx::frameWordOf(frame, 3), 0x012345ull);
  std::uint8_t room[kx::kFrameHeadroom + kx::kWordFrame + 1] = {};
  std::uint8_t* const back = room + kx::kFrameHeadroom;
  kx::storeFrameWord(back, 0x0123456789ABCDEFull, 8);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 8), std::vector<std::uint8_t>(frame, frame + 8));
  back[3] = 0x77;
  kx::storeFrameWord(back, 0xFF012345ull, 3);  // bits past the frame go before it
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 4),
            (std::vector<std::uint8_t>{0x01, 0x23, 0x45, 0x77}));  // nothing after it
}

}  // namespace
