// Reading values back through masks undoes the driver's placement, and the
// numbers a field's bits stand for under BCD and one-based counting.
#include "host/value_bits.h"

#include <gtest/gtest.h>

#include <random>

#include "encoding/bits.h"

namespace {

using kxd::bitsWithFreeOnes;
using kxd::readValueThroughMask;
using kxd::valuesForBits;

// Checks value reading against the driver's own placement, first with random masks and then with
// cases worked by hand. The random test compares frames, not values, because bits that fall
// outside the frame are lost and the original value can't always be recovered. The later tests
// cover what follows a reading: turning its bits into candidate numbers, and listing the readings
// possible when some ones may not belong to the value.
TEST(ValueBits, ReadingBackAndPlacingAgainGivesTheSameFrame) {
  std::mt19937 rng(20240607);
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::uint8_t> mask(rng() % 6);
    for (auto& m : mask) m = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
    const std::int32_t length = 1 + static_cast<std::int32_t>(rng() % 8);
    // Positions reach 47 while a frame may be one byte, so some fields lie partly or wholly
    // outside it.
    const std::uint32_t valueBit = rng() % 48;
    const std::uint32_t value = rng();
    const kx::ByteView view(mask.data(), static_cast<std::uint32_t>(mask.size()));
    std::vector<std::uint8_t> frame(length, 0);
    kx::mapValueThroughMask(frame.data(), length, value, valueBit, view);
    const kxd::MaskedBits read = readValueThroughMask(frame.data(), length, valueBit, view);
    std::vector<std::uint8_t> again(length, 0);
    kx::mapValueThroughMask(again.data(), length, read.bits, valueBit, view);
    ASSERT_EQ(again, frame) << "round " << round;
    int setBits = 0;
    for (std::uint8_t m : mask) setBits += __builtin_popcount(m);
    // Width counts the mask's bits even where they miss the frame, capped at 32 because a
    // five-byte mask can hold 40.
    ASSERT_EQ(read.width, std::min(setBits, 32)) << "round " << round;
    // Bits that landed in the frame come back as they were.
    const std::uint32_t landed =
        readValueThroughMask(std::vector<std::uint8_t>(length, 0xFF).data(), length, valueBit, view)
            .bits;
    ASSERT_EQ(read.bits, value & landed) << "round " << round;
  }
}

TEST(ValueBits, ScatteredMaskBitsAndBitsBeforeTheFrame) {
  // Mask bits 0, 2, 9 and 11; the value 5 lands on frame bits 0 and 9.
  const std::uint8_t mask[] = {0x0A, 0x05};
  const std::uint8_t frame[] = {0x00, 0x00, 0x02, 0x01};
  kxd::MaskedBits read = readValueThroughMask(frame, 4, 0, kx::ByteView(mask, 2));
  EXPECT_EQ(read.bits, 5u);
  EXPECT_EQ(read.width, 4);
  // At valueBit 8 of a 2-byte frame, mask bits 9 and 11 fall before it.
  const std::uint8_t shortFrame[] = {0x01, 0x00};
  // Mask bits 0 and 2 move to frame bits 8 and 10; only bit 8 is set, so the value is 1.
  read = readValueThroughMask(shortFrame, 2, 8, kx::ByteView(mask, 2));
  EXPECT_EQ(read.bits, 1u);
  EXPECT_EQ(read.width, 4);
}

struct ValuesCase {
  std::uint32_t bits;
  int width;
  bool bcd;
  bool oneBased;
  // Compared in order: where both readings exist, the unsigned one precedes the negative one.
  std::vector<std::int32_t> values;
};

TEST(ValueBits, ValuesForBits) {
  // All ones in 8 bits may be 255 or the low byte of -1; one-based counting adds 1 to each. At 32
  // bits only -1 fits the result type. Under BCD, 1A has no reading, while FB is no digit pair but
  // is the low byte of -5.
  const ValuesCase cases[] = {
      {0x05, 8, false, false, {5}},
      {0xFF, 8, false, false, {255, -1}},
      {0xFF, 8, false, true, {256, 0}},
      {0x03, 2, false, true, {4, 0}},
      {0xFFFFFFFF, 32, false, false, {-1}},
      {0x00, 0, false, false, {0}},
      {0x00, 0, false, true, {1}},
      {0x12, 8, true, false, {12}},
      {0x99999999, 32, true, false, {99999999}},
      {0x1A, 8, true, false, {}},
      {0xFB, 8, true, false, {-5}},
      {0xFF, 8, true, true, {0}},
      {0x0F, 4, true, false, {-1}},
      {0x123, 8, true, false, {23}},  // bits beyond the width are not the field's
  };
  for (const ValuesCase& c : cases) {
    EXPECT_EQ(valuesForBits(c.bits, c.width, c.bcd, c.oneBased), c.values)
        << std::hex << c.bits << " width " << std::dec << c.width << " bcd " << c.bcd
        << " oneBased " << c.oneBased;
  }
}

TEST(ValueBits, FreeOnesGiveEverySubsetTheEmptyOneFirst) {
  // Bits 4 and 5 are free, so 05 stays in each result and the two combine in four ways.
  EXPECT_EQ(bitsWithFreeOnes(0x35, 0x30), (std::vector<std::uint32_t>{0x05, 0x15, 0x25, 0x35}));
  // A free bit that reads as zero adds no choices.
  EXPECT_EQ(bitsWithFreeOnes(0x05, 0x30), (std::vector<std::uint32_t>{0x05}));
  // Nine free ones would make 512 subsets; here only the reading itself comes back.
  EXPECT_EQ(bitsWithFreeOnes(0x1FF, 0x1FF), (std::vector<std::uint32_t>{0x1FF}));
}

}  // namespace
