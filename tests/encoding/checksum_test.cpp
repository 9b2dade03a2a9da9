// Checksum classes, forms, bit-7 clearing and the covered range; BCD.
#include <gtest/gtest.h>

#include <climits>

#include "encoding/settings.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Tests how a settings record makes kx::applyChecksum rewrite the last byte of a frame, and how
// kx::bcdEncode packs decimal digits. The table rows turn a range byte and a mode byte into a tag
// 1 record, run the checksum in place and compare the whole frame, so a change to a covered byte
// shows too. A second test recomputes the checksum with a plain loop over many lengths and ranges.
// The rest cover empty frames, absent or short settings, and negative or very large numbers.
struct ChecksumCase {
  const char* label;
  // The high nibble is the index of the first covered byte; the low nibble is how many bytes just
  // before the checksum byte are left out.
  int range;
  // The high nibble picks the class: 0 none, 1 xor, 2 sum. Bits 0 and 1 pick the form: 0 plain, 1
  // inverted, 2 negated, 3 keep the byte already there. Bit 2 clears bit 7 of the result.
  int mode;
  const char* frameIn;
  int result;
  const char* frameOut;
};

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(Checksum, ClosesTheFrameAsTheSettingsSay) {
  const ChecksumCase& c = GetParam();
  Bytes settings{static_cast<std::uint8_t>(c.range), 0, static_cast<std::uint8_t>(c.mode), 0, 0};
  StorePtr s = makeStore(rec(1, settings));
  Bytes frame = hex(c.frameIn);
  EXPECT_EQ(kx::applyChecksum(s.get(), frame.data(), static_cast<int>(frame.size())), c.result)
      << c.label;
  EXPECT_EQ(toHex(frame), c.frameOut) << c.label;
}

// The final 55 differs from the computed results in the table, so a kept byte can be told from a
// written one.
const char* k5 = "81 02 03 40 55";

// Range 0x10 on k5 covers 02 03 40, whose sum is 45, inverted BA and negated BB. An empty range
// still writes the byte, as 00 or, inverted, FF. In form 3 with bit 2 set, D5 becomes 55; class 0
// leaves the byte alone even with bit 2 set.
INSTANTIATE_TEST_SUITE_P(
    Table, Checksum,
    ::testing::Values(
        ChecksumCase{"sum of bytes 1..3", 0x10, 0x20, k5, 0, "81 02 03 40 45"},
        ChecksumCase{"sum, inverted", 0x10, 0x21, k5, 0, "81 02 03 40 BA"},
        ChecksumCase{"sum, negated", 0x10, 0x22, k5, 0, "81 02 03 40 BB"},
        ChecksumCase{"xor", 0x10, 0x10, k5, 0, "81 02 03 40 41"},
        ChecksumCase{"xor, inverted", 0x10, 0x11, k5, 0, "81 02 03 40 BE"},
        ChecksumCase{"xor, negated", 0x10, 0x12, k5, 0, "81 02 03 40 BF"},
        ChecksumCase{"sum of all four", 0x00, 0x20, k5, 0, "81 02 03 40 C6"},
        ChecksumCase{"one byte left out", 0x11, 0x20, k5, 0, "81 02 03 40 05"},
        ChecksumCase{"nothing covered", 0x50, 0x20, k5, 0, "81 02 03 40 00"},
        ChecksumCase{"nothing covered, inverted", 0x50, 0x21, k5, 0, "81 02 03 40 FF"},
        ChecksumCase{"all left out, negated", 0x05, 0x22, k5, 0, "81 02 03 40 00"},
        ChecksumCase{"form 3 keeps the byte", 0x10, 0x23, k5, 0, k5},
        ChecksumCase{"class 0 ignores the form", 0x00, 0x0F, k5, 0, k5},
        ChecksumCase{"bit 3 is not interpreted", 0x00, 0x18, k5, 0, "81 02 03 40 C0"},
        ChecksumCase{"class 3 is invalid", 0x10, 0x30, k5, -1, k5},
        ChecksumCase{"class 15 is invalid", 0x00, 0xF0, k5, -1, k5},
        ChecksumCase{"sum with bit 7 set", 0x00, 0x20, "01 7F 02 00", 0, "01 7F 02 82"},
        ChecksumCase{"bit 7 cleared", 0x00, 0x24, "01 7F 02 00", 0, "01 7F 02 02"},
        ChecksumCase{"inverted", 0x00, 0x21, "01 7F 02 00", 0, "01 7F 02 7D"},
        ChecksumCase{"negated", 0x00, 0x22, "01 7F 02 00", 0, "01 7F 02 7E"},
        ChecksumCase{"the sum wraps", 0x00, 0x20, "F0 20 00", 0, "F0 20 10"},
        ChecksumCase{"form 3 with bit 7 cleared", 0x00, 0x27, "81 02 D5", 0, "81 02 55"},
        ChecksumCase{"form 3 alone", 0x00, 0x23, "81 02 D5", 0, "81 02 D5"},
        ChecksumCase{"class 0 with bit 2", 0x00, 0x07, "81 02 D5", 0, "81 02 D5"},
        ChecksumCase{"1-byte frame, xor", 0x00, 0x10, "AA", 0, "00"},
        ChecksumCase{"1-byte frame, xor inverted", 0x00, 0x11, "AA", 0, "FF"},
        ChecksumCase{"2-byte frame, range 0x01", 0x01, 0x21, "12 34", 0, "12 FF"},
        ChecksumCase{"first index past the frame", 0xF0, 0x20, "11 22 33", 0, "11 22 00"}));

// Frames of every length from 1 to 130 bytes and every covered range that
// the settings can give: short ranges and long ones are folded in by
// different code, and each byte in the range must count exactly once.
TEST(Checksum, EveryByteOfTheRangeCountsOnceWhateverItsLength) {
  for (int checksumClass : {1, 2}) {
    for (int range : {0x00, 0x01, 0x10, 0x21, 0x3F, 0xF0, 0xFF}) {
      Bytes settings{static_cast<std::uint8_t>(range), 0,
                     static_cast<std::uint8_t>(checksumClass << 4), 0, 0};
      StorePtr s = makeStore(rec(1, settings));
      for (int length = 1; length <= 130; ++length) {
        Bytes frame(static_cast<std::size_t>(length));
        // 37 is odd, so the bytes of one frame all differ, and adding the length changes the
        // pattern from one frame to the next.
        for (int i = 0; i < length; ++i) frame[i] = static_cast<std::uint8_t>(i * 37 + length);
        // For range 0x21 and length 10, first is 2 and end is 10 - 1 - 1 = 8, so bytes 2 to 7
        // count. In short frames end can be at or below first, even negative, and the expected
        // checksum stays 0.
        const int first = range >> 4, end = length - (range & 0x0F) - 1;
        std::uint8_t expected = 0;
        for (int i = first; i < end; ++i)
          expected = static_cast<std::uint8_t>(checksumClass == 1 ? expected ^ frame[i]
                                                                  : expected + frame[i]);
        ASSERT_EQ(kx::applyChecksum(s.get(), frame.data(), length), 0);
        EXPECT_EQ(frame[length - 1], expected)
            << "class " << checksumClass << " range " << range << " length " << length;
      }
    }
  }
}

TEST(Checksum, EmptyFrameIsNeverWritten) {
  StorePtr s = makeStore(rec(1, "00 00 21 00 00"));
  // The mode is an inverted sum, which is FF for no bytes. Written at index length - 1, it would
  // land on guard[0] and change 5A.
  std::uint8_t guard[2] = {0x5A, 0x5A};
  EXPECT_EQ(kx::applyChecksum(s.get(), guard + 1, 0), 0);
  EXPECT_EQ(guard[0], 0x5A);
  EXPECT_EQ(guard[1], 0x5A);
}

TEST(Checksum, WithoutSettingsOrWithZeroSettingsNothingChanges) {
  // The first descriptor has no settings record at all; the second has one whose mode is class 0.
  for (const Bytes& d : {Bytes{}, rec(1, "00 00 00 00 00")}) {
    StorePtr s = makeStore(d);
    Bytes frame = hex("12 34 56");
    EXPECT_EQ(kx::applyChecksum(s.get(), frame.data(), 3), 0);
    EXPECT_EQ(toHex(frame), "12 34 56");
  }
}

TEST(Checksum, ShortSettingsRecordReadsMissingBytesAsZero) {
  // Only checksumRange and the reserved byte: the mode is 0, so no checksum,
  // whatever bytes follow the record.
  StorePtr s = makeStore(cat({rec(1, "10 00"), rec(3, "20 21")}));
  Bytes frame = hex("01 02 03");
  EXPECT_EQ(kx::applyChecksum(s.get(), frame.data(), 3), 0);
  EXPECT_EQ(toHex(frame), "01 02 03");
}

struct BcdCase {
  std::int32_t value;
  std::uint32_t expected;
};

class Bcd : public ::testing::TestWithParam<BcdCase> {};

TEST_P(Bcd, PacksTheEightLowestDigits) {
  EXPECT_EQ(kx::bcdEncode(GetParam().value), GetParam().expected) << GetParam().value;
}

// The negative rows match ORing sign-extended remainders: -12 leaves -2 and -1, and FFFFFFFE |
// FFFFFFF0 is FFFFFFFE. Positive values lose digits above the eighth, so 123456789 packs as
// 23456789.
INSTANTIATE_TEST_SUITE_P(Table, Bcd,
                         ::testing::Values(BcdCase{0, 0}, BcdCase{1234, 0x1234},
                                           BcdCase{99999999, 0x99999999u},
                                           BcdCase{123456789, 0x23456789u},
                                           BcdCase{-1, 0xFFFFFFFFu}, BcdCase{-12, 0xFFFFFFFEu},
                                           BcdCase{INT_MAX, 0x47483647u},
                                           BcdCase{-123456789, 0xFFFFFFF7u}));

TEST(Bcd, ExtremeValuesAreDefined) {
  // INT32_MIN's remainders are all negative: its result is mostly ones.
  std::uint32_t r = kx::bcdEncode(INT_MIN);
  // The lowest remainder is -8, or FFFFFFF8, and ORing in further digits cannot clear its top
  // bits.
  EXPECT_EQ(r & 0xF0000000u, 0xF0000000u);
}

}  // namespace
