// The bit placement operations, each with its own table of small cases.
#include "encoding/bits.h"

#include <gtest/gtest.h>

#include "support/hex.h"

using namespace kxtest;

namespace {

// Tests three ways of writing bits into a frame: one bit, a byte string at a bit offset, and a
// value spread over the set bits of a mask. They share one numbering, in which bit 0 is the lowest
// bit of the frame's last byte and numbers grow towards the first byte. The tests place the frame
// between two zero guard bytes, call the operation on the inner part, and then compare the guards
// and the frame's hex text. Failing rows also list the frame, which has to stay as it was.
struct SetBitCase {
  int length;
  std::uint64_t k;
  bool placed;
  const char* frame;
};

class SetFrameBit : public ::testing::TestWithParam<SetBitCase> {};

TEST_P(SetFrameBit, CountsFromTheFramesEnd) {
  const SetBitCase& c = GetParam();
  Bytes frame(static_cast<std::size_t>(c.length) + 2, 0);  // a guard byte each side
  EXPECT_EQ(kx::setFrameBit(frame.data() + 1, c.length, c.k), c.placed);
  EXPECT_EQ(frame.front(), 0);
  EXPECT_EQ(frame.back(), 0);
  EXPECT_EQ(toHex(frame.data() + 1, static_cast<std::size_t>(c.length)), c.frame);
}

// Bit 23 of three bytes is the top bit of the first one, and 24 is already outside. The row with
// 1ull << 40 needs k to stay 64-bit: cut to 32 bits it would be 0 and would set bit 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SetFrameBit,
    ::testing::Values(SetBitCase{3, 0, true, "00 00 01"}, SetBitCase{3, 7, true, "00 00 80"},
                      SetBitCase{3, 8, true, "00 01 00"}, SetBitCase{3, 23, true, "80 00 00"},
                      SetBitCase{3, 24, false, "00 00 00"},
                      SetBitCase{3, 1ull << 40, false, "00 00 00"}, SetBitCase{0, 0, false, ""}));

struct BytesAtBitCase {
  const char* label;
  const char* frameIn;
  const char* bytes;
  std::uint32_t bit;
  int result;
  const char* frameOut;
};

class OrBytesAtBit : public ::testing::TestWithParam<BytesAtBitCase> {};

TEST_P(OrBytesAtBit, PlacesTheLowestBitOnTheGivenFrameBit) {
  const BytesAtBitCase& c = GetParam();
  Bytes frame = hex(c.frameIn);
  Bytes bytes = hex(c.bytes);
  // The guards are zero because a stray OR would not show in a guard that already had its bits
  // set.
  Bytes guarded = frame;
  guarded.insert(guarded.begin(), 0);
  guarded.push_back(0);
  EXPECT_EQ(
      kx::orBytesAtBit(guarded.data() + 1, static_cast<int>(frame.size()),
                       kx::ByteView(bytes.data(), static_cast<std::uint32_t>(bytes.size())), c.bit),
      c.result)
      << c.label;
  EXPECT_EQ(guarded.front(), 0) << c.label;
  EXPECT_EQ(guarded.back(), 0) << c.label;
  EXPECT_EQ(toHex(guarded.data() + 1, frame.size()), c.frameOut) << c.label;
}

// The rows agree with a limit in whole bytes: bit / 8 plus the byte count may not exceed the frame
// length. AB CD at bit 4 of two bytes gives 0 + 2 and passes, though its top four bits are lost;
// 01 at bit 16 gives 2 + 1 and fails.
INSTANTIATE_TEST_SUITE_P(
    Table, OrBytesAtBit,
    ::testing::Values(
        BytesAtBitCase{"one byte at bit 4", "00 00 00", "AB", 4, 0, "00 0A B0"},
        BytesAtBitCase{"top bits fall before the frame", "00 00", "AB CD", 4, 0, "BC D0"},
        BytesAtBitCase{"no bytes beyond the frame fail", "00 00", "", 24, -1, "00 00"},
        BytesAtBitCase{"no bytes inside the frame", "00 00", "", 8, 0, "00 00"},
        BytesAtBitCase{"at frame bit 0", "00 00 00", "04", 0, 0, "00 00 04"},
        BytesAtBitCase{"on the first byte", "00 00 00", "FF", 16, 0, "FF 00 00"},
        BytesAtBitCase{"too long to fit", "00 00", "01 02 03", 0, -1, "00 00"},
        BytesAtBitCase{"only ORs bits in", "F0 0F", "0F F0", 0, 0, "FF FF"},
        BytesAtBitCase{"bit past the frame", "00 00", "01", 16, -1, "00 00"}));

struct MaskCase {
  const char* label;
  int length;
  std::uint32_t value;
  const char* mask;
  // Frame bit on which mask bit 0 lands; the whole mask moves up by this much.
  std::uint32_t valueBit;
  const char* frameOut;
};

class MapValueThroughMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MapValueThroughMask, GivesValueBitsToSetMaskBits) {
  const MaskCase& c = GetParam();
  Bytes frame(static_cast<std::size_t>(c.length) + 2, 0);
  Bytes mask = hex(c.mask);
  kx::mapValueThroughMask(frame.data() + 1, c.length, c.value, c.valueBit,
                          kx::ByteView(mask.data(), static_cast<std::uint32_t>(mask.size())));
  EXPECT_EQ(frame.front(), 0) << c.label;
  EXPECT_EQ(frame.back(), 0) << c.label;
  EXPECT_EQ(toHex(frame.data() + 1, static_cast<std::size_t>(c.length)), c.frameOut) << c.label;
}

// In the first row, mask 0A 05 has bits 0, 2, 9 and 11 set. Value 5 has bits 0 and 2 set, which go
// to the first and third of these, bits 0 and 9, giving 02 01.
INSTANTIATE_TEST_SUITE_P(
    Table, MapValueThroughMask,
    ::testing::Values(
        MaskCase{"scattered mask bits 0, 2, 9, 11", 4, 5, "0A 05", 0, "00 00 02 01"},
        MaskCase{"16-bit value at bit 4", 3, 0x1234, "FF FF", 4, "01 23 40"},
        MaskCase{"16-bit value at bit 8 loses its top byte", 2, 0x1234, "FF FF", 8, "34 00"},
        MaskCase{"value 7 into mask 81 01", 2, 7, "81 01", 0, "81 01"},
        MaskCase{"32 bits fill four of five mask bytes", 5, 0xFFFFFFFFu, "FF FF FF FF FF", 0,
                 "00 FF FF FF FF"},
        MaskCase{"value bit beyond the frame is dropped", 2, 0xFF, "FF", 16, "00 00"},
        MaskCase{"mask longer than the frame", 1, 0xFFFF, "FF FF", 0, "FF"},
        MaskCase{"empty mask writes nothing", 2, 0xFFFF, "", 0, "00 00"},
        MaskCase{"bit 8 of the value finds no mask bit", 2, 0x1AB, "0F F0", 4, "AB 00"}));

}  // namespace
