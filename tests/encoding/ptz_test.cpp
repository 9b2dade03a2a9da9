// Pan/tilt/zoom moves to frames: template mode with its axis field records,
// table mode with its speed records, the choice between the two, and speeds
// up to the limits of 32 bits.
#include "encoding/ptz.h"

#include <gtest/gtest.h>

#include <climits>

#include "encoding/axis_record.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Encodes into a buffer with a guard byte on each side; "-1" when there is
// no frame, "(empty)" for a frame of 0 bytes.
std::string encode(const DescriptorStore* s, int pan, int tilt, int zoom, int capacity = 64) {
  const std::size_t room = static_cast<std::size_t>(capacity > 0 ? capacity : 0);
  Bytes buffer(room + 2, 0xEE);
  const int n = kx::encodePtzFrame(s, pan, tilt, zoom, buffer.data() + 1, capacity);
  EXPECT_EQ(buffer.front(), 0xEE);
  for (std::size_t i = static_cast<std::size_t>(n > 0 ? n : 0) + 1; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << "written past the frame at " << i - 1;
  if (n < 0) return std::to_string(n);
  return n == 0 ? "(empty)" : toHex(buffer.data() + 1, static_cast<std::size_t>(n));
}

struct PtzCase {
  const char* label;
  Bytes descriptor;
  int pan, tilt, zoom;
  const char* frame;
};

// gtest names a failing row by its label instead of its bytes.
void PrintTo(const PtzCase& c, std::ostream* os) {
  *os << c.label;
}

class EncodePtz : public ::testing::TestWithParam<PtzCase> {};

TEST_P(EncodePtz, BuildsTheMoveFrame) {
  const PtzCase& c = GetParam();
  StorePtr s = makeStore(c.descriptor);
  EXPECT_EQ(encode(s.get(), c.pan, c.tilt, c.zoom), c.frame) << c.label;
}

const AxisRanges kPercentTo63{0, 100, 0, 63};
const Bytes kNoChecksum = rec(1, "00 00 00 00 00");
// Pan speed into bits 8..13, left 04 / right 02 in the last byte.
const Bytes kPanAxis = axis(kPercentTo63, 8, 0, "3F", "04", "", "02");
const Bytes kFourByte = cat({kNoChecksum, rec(4, "80 00 00 00"), rec(48, kPanAxis)});

INSTANTIATE_TEST_SUITE_P(
    TemplateMode, EncodePtz,
    ::testing::Values(
        PtzCase{"left 50", kFourByte, -50, 0, 0, "80 00 1F 04"},
        PtzCase{"right 50", kFourByte, 50, 0, 0, "80 00 1F 02"},
        PtzCase{"tilt without a tilt field: template unchanged", kFourByte, 0, 5, 0, "80 00 00 00"},
        PtzCase{"99 gives 62", kFourByte, 99, 0, 0, "80 00 3E 02"},
        PtzCase{"150 is clamped to 63", kFourByte, 150, 0, 0, "80 00 3F 02"},
        PtzCase{"-150 is clamped to 63", kFourByte, -150, 0, 0, "80 00 3F 04"},
        PtzCase{"1 truncates to 0", kFourByte, 1, 0, 0, "80 00 00 02"},
        PtzCase{"pan move drops the zoom speed", cat({kFourByte, rec(18, "07 20 07")}), 3, 0, 7,
                "80 00 01 02"},
        PtzCase{"template bits stay set", cat({rec(4, "80 00 3F 06"), rec(48, kPanAxis)}), 1, 0, 0,
                "80 00 3F 06"},
        PtzCase{
            "mask 0A 05 spreads the number 5",
            cat({rec(4, "00 00 00 00"), rec(48, axis({0, 5, 0, 5}, 0, 0, "0A 05", "", "", ""))}), 5,
            0, 0, "00 00 02 01"},
        PtzCase{"only the first field record of a tag",
                cat({rec(4, "00 00"), rec(48, axis(kPercentTo63, 0, 8, "FF", "", "", "01")),
                     rec(48, axis(kPercentTo63, 0, 8, "FF", "", "", "80"))}),
                100, 0, 0, "01 3F"},
        PtzCase{"only the first template",
                cat({rec(4, "00 00"), rec(4, "11 11 11"),
                     rec(48, axis(kPercentTo63, 0, 8, "FF", "", "", ""))}),
                100, 0, 0, "00 3F"}));

// Seven-byte frames with all three axes, BCD numbers and the sum of bytes 1
// to 5 in byte 6: pan in byte 4, tilt in byte 5, zoom (one digit) in the low
// nibble of byte 3; pan directions in the low and tilt directions in the high
// nibble of byte 1, zoom directions (and a zoom stop) in byte 2.
const Bytes kSevenByte = cat({rec(1, "10 00 20 00 01"), rec(4, "A0 00 00 00 00 00 00"),
                              rec(48, axis({0, 100, 0, 99}, 16, 40, "FF", "01", "", "02")),
                              rec(49, axis({0, 100, 0, 99}, 8, 44, "FF", "01", "", "02")),
                              rec(50, axis({0, 9, 0, 9}, 24, 32, "0F", "04", "08", "10"))});

INSTANTIATE_TEST_SUITE_P(
    ThreeAxes, EncodePtz,
    ::testing::Values(PtzCase{"left, up, tele", kSevenByte, -50, 75, 9, "A0 21 10 09 49 74 F7"},
                      PtzCase{"right, down, wide; zoom clamped", kSevenByte, 100, -100, -12,
                              "A0 12 04 09 99 99 51"},
                      PtzCase{"full stop from the template", kSevenByte, 0, 0, 0,
                              "A0 00 08 00 00 00 08"},
                      PtzCase{"INT_MIN on every axis", kSevenByte, INT_MIN, INT_MIN, INT_MIN,
                              "A0 11 04 09 99 99 50"},
                      PtzCase{"INT_MAX on every axis", kSevenByte, INT_MAX, INT_MAX, INT_MAX,
                              "A0 22 10 09 99 99 6D"},
                      PtzCase{"INT_MIN pan", kSevenByte, INT_MIN, 0, 0, "A0 01 08 00 99 00 A2"},
                      PtzCase{"INT_MAX tilt", kSevenByte, 0, INT_MAX, 0, "A0 20 08 00 00 99 C1"},
                      PtzCase{"INT_MIN zoom", kSevenByte, 0, 0, INT_MIN, "A0 00 04 09 00 00 0D"}));

// Ranges and clamping, each on an axis of its own. A zoom field record makes
// every request, stops included, a template-mode one.
Bytes zoomOnly(const char* tmpl, AxisRanges r, int directionBit) {
  return cat({rec(4, tmpl), rec(50, axis(r, 0, directionBit, "FF FF", "", "", ""))});
}
const Bytes kOutputReversed = zoomOnly("00 00 00", {0, 100, 100, 0}, 0);
const Bytes kInputReversed = zoomOnly("00 00 00", {100, 0, 0, 63}, 0);
const Bytes kWide = zoomOnly("00 00 00", {0, 40000, 0, 60000}, 0);
const Bytes kSteep = zoomOnly("00 00 00", {0, 1, 0, 65535}, 0);
const Bytes kWideReversed = zoomOnly("00 00 00", {65535, 0, 0, 65535}, 0);

INSTANTIATE_TEST_SUITE_P(
    Scaling, EncodePtz,
    ::testing::Values(
        PtzCase{"output reversed: stop writes 100", kOutputReversed, 0, 0, 0, "00 00 64"},
        PtzCase{"output reversed: 50 writes 100", kOutputReversed, 0, 0, 50, "00 00 64"},
        PtzCase{"output reversed: -100 writes 100", kOutputReversed, 0, 0, -100, "00 00 64"},
        PtzCase{"output reversed: INT_MAX writes 100", kOutputReversed, 0, 0, INT_MAX, "00 00 64"},
        PtzCase{"input reversed: 0 maps to the top", kInputReversed, 0, 0, 0, "00 00 3F"},
        PtzCase{"input reversed: 25", kInputReversed, 0, 0, 25, "00 00 2F"},
        PtzCase{"input reversed: -25 by magnitude", kInputReversed, 0, 0, -25, "00 00 2F"},
        PtzCase{"input reversed: 50", kInputReversed, 0, 0, 50, "00 00 1F"},
        PtzCase{"input reversed: 100 maps to the bottom", kInputReversed, 0, 0, 100, "00 00 00"},
        PtzCase{"input reversed: 150 clamps to the bottom", kInputReversed, 0, 0, 150, "00 00 00"},
        PtzCase{"product past 32 bits", kWide, 0, 0, 39999, "00 EA 5E"},
        PtzCase{"top of a wide range", kWide, 0, 0, 40000, "00 EA 60"},
        PtzCase{"INT_MAX on a wide range", kWide, 0, 0, INT_MAX, "00 EA 60"},
        PtzCase{"steep: 1 gives the top", kSteep, 0, 0, 1, "00 FF FF"},
        PtzCase{"steep: INT_MIN", kSteep, 0, 0, INT_MIN, "00 FF FF"},
        PtzCase{"steep: INT_MAX", kSteep, 0, 0, INT_MAX, "00 FF FF"},
        PtzCase{"wide reversed: stop gives the top", kWideReversed, 0, 0, 0, "00 FF FF"},
        PtzCase{"wide reversed: 1", kWideReversed, 0, 0, 1, "00 FF FE"},
        PtzCase{"wide reversed: INT_MIN clamps to 0", kWideReversed, 0, 0, INT_MIN, "00 00 00"},
        PtzCase{"inputMin equals inputMax: axis left out, direction too",
                cat({rec(4, "00 00"), rec(48, axis({50, 50, 0, 63}, 0, 8, "FF", "01", "", "02"))}),
                60, 0, 0, "00 00"}));

const Bytes kZeros4 = rec(4, "00 00 00 00");
const Bytes kTiltOnByte1 = rec(49, axis(kPercentTo63, 8, 16, "3F", "", "", "01"));

INSTANTIATE_TEST_SUITE_P(
    DirectionBytes, EncodePtz,
    ::testing::Values(
        PtzCase{"on the first byte, positive",
                cat({kZeros4, rec(48, axis(kPercentTo63, 0, 24, "3F", "C0", "", "80"))}), 50, 0, 0,
                "80 00 00 1F"},
        PtzCase{"on the first byte, negative",
                cat({kZeros4, rec(48, axis(kPercentTo63, 0, 24, "3F", "C0", "", "80"))}), -50, 0, 0,
                "C0 00 00 1F"},
        PtzCase{"two bytes over the start: top bits dropped",
                cat({kZeros4, rec(48, axis(kPercentTo63, 0, 20, "3F", "", "", "AB CD"))}), 50, 0, 0,
                "BC D0 00 1F"},
        PtzCase{"one byte past the start: axis left out",
                cat({kZeros4, rec(48, axis(kPercentTo63, 0, 32, "3F", "", "", "02"))}), 50, 0, 0,
                "00 00 00 00"},
        PtzCase{"two bytes from the first byte do not fit",
                cat({kZeros4, rec(48, axis(kPercentTo63, 0, 24, "3F", "", "", "01 02"))}), 50, 0, 0,
                "00 00 00 00"},
        PtzCase{"no stop bytes, placed past the frame: axis left out",
                cat({kZeros4, rec(50, axis({0, 100, 5, 63}, 0, 40, "3F", "01", "", "02"))}), 0, 0,
                0, "00 00 00 00"},
        PtzCase{"no stop bytes inside the frame: magnitude 0 goes in",
                cat({kZeros4, rec(50, axis({0, 100, 5, 63}, 0, 24, "3F", "01", "", "02"))}), 0, 0,
                0, "00 00 00 05"},
        PtzCase{
            "a failed axis leaves the others in",
            cat({kZeros4, rec(48, axis(kPercentTo63, 0, 32, "3F", "", "", "02")), kTiltOnByte1}),
            50, 50, 0, "00 01 1F 00"}));

// 18 bytes: ranges and bits, mask 3F, no negative or stop bytes, positive 02.
const Bytes kWhole = axis(kPercentTo63, 0, 8, "3F", "", "", "02");
const Bytes kZeros2 = rec(4, "00 00");

INSTANTIATE_TEST_SUITE_P(
    CutRecords, EncodePtz,
    ::testing::Values(
        PtzCase{"whole record", cat({kZeros2, rec(48, kWhole)}), 50, 0, 0, "02 1F"},
        PtzCase{"one byte to spare", cat({kZeros2, rec(48, cat({kWhole, hex("00")}))}), 50, 0, 0,
                "02 1F"},
        PtzCase{"positive bytes cut short, last in the file",
                cat({kZeros2, rec(48, cutShort(kWhole, 1))}), 50, 0, 0, "00 00"},
        PtzCase{"positive bytes cut short, another record after",
                cat({kZeros2, rec(48, cutShort(kWhole, 1)), rec(9, "FF FF")}), 50, 0, 0, "00 00"},
        PtzCase{"no positive count", cat({kZeros2, rec(48, cutShort(kWhole, 2))}), 50, 0, 0,
                "00 00"},
        PtzCase{"mask cut short", cat({kZeros2, rec(48, cutShort(kWhole, 5))}), 50, 0, 0, "00 00"},
        PtzCase{"ranges only", cat({kZeros2, rec(48, cutShort(kWhole, 6))}), 50, 0, 0, "00 00"},
        PtzCase{"empty record", cat({kZeros2, rec(48, "")}), 50, 0, 0, "00 00"},
        PtzCase{"cut pan, whole tilt", cat({kZeros4, rec(48, cutShort(kWhole, 1)), kTiltOnByte1}),
                50, 50, 0, "00 01 1F 00"},
        PtzCase{"cut record still summed",
                cat({rec(1, "00 00 20 00 00"), rec(4, "11 22 00"), rec(48, cutShort(kWhole, 1))}),
                50, 0, 0, "11 22 33"}));

// Speed records: each frame's second byte repeats its speed. The sum
// checksum of the settings would change every last byte, so unchanged
// frames show that table mode computes none.
const Bytes kSum = rec(1, "00 00 20 00 00");
const Bytes kPanRecords = cat({rec(16, "00 50 00"), rec(16, "FC 50 FC"), rec(16, "04 50 04"),
                               rec(16, "0A 50 0A"), rec(16, "F6 50 F6")});
const Bytes kTiltRecords = cat({rec(17, "00 70 00"), rec(17, "04 70 04"), rec(17, "FC 70 FC")});
const Bytes kZoomRecords =
    cat({rec(18, "07 20 07"), rec(18, "03 20 03"), rec(18, "00 20 00"), rec(18, "F9 20 F9")});
const Bytes kTables = cat({kSum, kPanRecords, kTiltRecords, kZoomRecords});
const Bytes kTemplateAndTables =
    cat({kSum, rec(4, "80 00 00 00"), rec(48, kPanAxis), kPanRecords, kTiltRecords, kZoomRecords});

INSTANTIATE_TEST_SUITE_P(
    ModeChoice, EncodePtz,
    ::testing::Values(
        PtzCase{"template, no zoom field, zoom move: zoom record", kTemplateAndTables, 0, 0, 7,
                "20 07"},
        PtzCase{"zoom move: nearest positive record", kTemplateAndTables, 0, 0, 6, "20 07"},
        PtzCase{"zoom move: equally near, first in file", kTemplateAndTables, 0, 0, 5, "20 07"},
        PtzCase{"template, pan and zoom: template mode, summed", kTemplateAndTables, 3, 0, 7,
                "80 00 01 81"},
        PtzCase{"template, no zoom field, full stop: zoom stop record", kTemplateAndTables, 0, 0, 0,
                "20 00"},
        PtzCase{"zoom without zoom records: pan stop record",
                cat({kSum, kPanRecords, kTiltRecords}), 0, 0, 5, "50 00"},
        PtzCase{"zoom without zoom records or pan stop", cat({rec(16, "04 50 04"), kTiltRecords}),
                0, 0, 5, "-1"},
        PtzCase{"pan wins its tie with tilt", kTables, -4, 4, 2, "50 FC"},
        PtzCase{"pan tie: nearest negative pan",
                cat({rec(16, "F6 50 F6"), rec(16, "04 50 04"), kTiltRecords, kZoomRecords}), -4, 4,
                2, "50 F6"},
        PtzCase{"zoom wins its tie with tilt", kTables, 2, 4, 4, "20 03"},
        PtzCase{"zoom wins its tie with pan", kTables, 4, 0, 4, "20 03"},
        PtzCase{"pan above zoom", kTables, 5, 0, 4, "50 04"},
        PtzCase{"tilt above pan", kTables, 3, 4, 0, "70 04"},
        PtzCase{"full stop: zoom stop record", kTables, 0, 0, 0, "20 00"},
        PtzCase{"full stop without zoom stop: pan stop",
                cat({kPanRecords, kTiltRecords, rec(18, "07 20 07")}), 0, 0, 0, "50 00"},
        PtzCase{"full stop without stop records", cat({rec(16, "04 50 04"), rec(18, "07 20 07")}),
                0, 0, 0, "-1"},
        PtzCase{"tilt without tilt records: pan is never asked", cat({kPanRecords}), 0, 5, 0, "-1"},
        PtzCase{"zoom asked first, then pan", cat({kPanRecords, rec(18, "07 20 07")}), 0, 0, -5,
                "50 00"},
        PtzCase{"zoom asked first, then the larger of pan", cat({kPanRecords, rec(18, "07 20 07")}),
                -3, 0, -5, "50 FC"},
        PtzCase{"no template and no records", kSum, 5, 0, 0, "-1"},
        PtzCase{"no template and no records, full stop", kSum, 0, 0, 0, "-1"}));

// Without a zoom field a full stop is asked of the speed records first; when
// none answers, the template gives it: each axis's stop bytes and number for
// magnitude 0 (pan: outputMin 5), then the XOR of bytes 0 to 3.
const Bytes kStopTemplate = cat({rec(1, "00 00 10 00 00"), rec(4, "80 00 00 00 00"),
                                 rec(48, axis({0, 100, 5, 63}, 16, 8, "3F", "04", "01", "02")),
                                 rec(49, axis(kPercentTo63, 24, 8, "3F", "", "10", ""))});

INSTANTIATE_TEST_SUITE_P(
    FullStop, EncodePtz,
    ::testing::Values(
        PtzCase{"no records: stop from the template", kStopTemplate, 0, 0, 0, "80 00 05 11 94"},
        PtzCase{"records without stops: stop from the template",
                cat({kStopTemplate, rec(16, "04 50 04"), rec(18, "07 20 07")}), 0, 0, 0,
                "80 00 05 11 94"},
        PtzCase{"a pan stop record comes first", cat({kStopTemplate, rec(16, "00 50 00")}), 0, 0, 0,
                "50 00"},
        PtzCase{"a zoom stop record comes first", cat({kStopTemplate, rec(18, "00 20 00")}), 0, 0,
                0, "20 00"},
        PtzCase{"a zoom move is no full stop", kStopTemplate, 0, 0, 3, "-1"},
        PtzCase{"a pan move on the same descriptor", kStopTemplate, 5, 0, 0, "80 00 07 12 95"}));

// Records at the speed limits: -100 (9C), 0 and 100 (64). Table mode limits
// speeds to -128..127 for the search, but compares magnitudes in full.
const Bytes kLimits =
    cat({rec(16, "9C 50 9C"), rec(16, "64 50 64"), rec(16, "00 50 00"), rec(17, "9C 70 9C"),
         rec(17, "64 70 64"), rec(18, "9C 20 9C"), rec(18, "64 20 64")});

INSTANTIATE_TEST_SUITE_P(
    TableLimits, EncodePtz,
    ::testing::Values(
        PtzCase{"INT_MIN pan", kLimits, INT_MIN, 0, 0, "50 9C"},
        PtzCase{"INT_MAX pan", kLimits, INT_MAX, 0, 0, "50 64"},
        PtzCase{"INT_MIN tilt", kLimits, 0, INT_MIN, 0, "70 9C"},
        PtzCase{"INT_MAX tilt", kLimits, 0, INT_MAX, 0, "70 64"},
        PtzCase{"INT_MIN zoom", kLimits, 0, 0, INT_MIN, "20 9C"},
        PtzCase{"INT_MAX zoom", kLimits, 0, 0, INT_MAX, "20 64"},
        PtzCase{"|INT_MIN| beats INT_MAX: pan", kLimits, INT_MIN, INT_MAX, 0, "50 9C"},
        PtzCase{"|INT_MIN| beats INT_MAX: tilt", kLimits, INT_MAX, INT_MIN, 0, "70 9C"},
        PtzCase{"|INT_MIN| beats INT_MAX: zoom", kLimits, INT_MAX, 0, INT_MIN, "20 9C"},
        PtzCase{"INT_MAX zoom loses to INT_MIN pan", kLimits, INT_MIN, 0, INT_MAX, "50 9C"},
        PtzCase{"INT_MIN + 1 ties INT_MAX: pan", kLimits, INT_MIN + 1, INT_MAX, 0, "50 9C"},
        PtzCase{"INT_MIN everywhere: zoom", kLimits, INT_MIN, INT_MIN, INT_MIN, "20 9C"},
        PtzCase{"INT_MAX everywhere: zoom", kLimits, INT_MAX, INT_MAX, INT_MAX, "20 64"},
        PtzCase{"template mode INT_MIN", kFourByte, INT_MIN, 0, 0, "80 00 3F 04"},
        PtzCase{"template mode INT_MAX", kFourByte, INT_MAX, 0, 0, "80 00 3F 02"}));

TEST(EncodePtz, TemplateIsNeverCut) {
  StorePtr s = makeStore(kFourByte);
  EXPECT_EQ(encode(s.get(), 50, 0, 0, 4), "80 00 1F 02");
  EXPECT_EQ(encode(s.get(), 50, 0, 0, 3), "-1");
  EXPECT_EQ(encode(s.get(), 50, 0, 0, 0), "-1");
  EXPECT_EQ(encode(s.get(), 50, 0, 0, -5), "-1");  // counts as 0
  StorePtr stop = makeStore(kStopTemplate);
  EXPECT_EQ(encode(stop.get(), 0, 0, 0, 5), "80 00 05 11 94");
  EXPECT_EQ(encode(stop.get(), 0, 0, 0, 4), "-1");
}

TEST(EncodePtz, SpeedRecordsAreCutToTheCapacity) {
  StorePtr s = makeStore(rec(16, "05 AA BB CC"));
  EXPECT_EQ(encode(s.get(), 5, 0, 0, 2), "AA BB");
  EXPECT_EQ(encode(s.get(), 5, 0, 0, 0), "(empty)");
  EXPECT_EQ(encode(s.get(), 5, 0, 0, -3), "(empty)");  // counts as 0
}

TEST(EncodePtz, EmptyFramesAreReportedAsSuch) {
  StorePtr tmpl = makeStore(cat({rec(1, "00 00 21 00 00"), rec(4, ""), rec(48, kPanAxis)}));
  EXPECT_EQ(encode(tmpl.get(), 5, 0, 0), "(empty)");
  StorePtr speedOnly = makeStore(rec(16, "05"));
  EXPECT_EQ(encode(speedOnly.get(), 5, 0, 0), "(empty)");
}

TEST(EncodePtz, NullStoreOrFrameGivesMinusOne) {
  StorePtr s = makeStore(kFourByte);
  EXPECT_EQ(encode(nullptr, 50, 0, 0), "-1");
  EXPECT_EQ(kx::encodePtzFrame(s.get(), 50, 0, 0, nullptr, 64), -1);
}

TEST(EncodePtz, WholeSignedRangeIsDefined) {
  // Runs under UBSan in the sanitizer build: every axis and mode with extreme
  // speeds, on ranges at the edges of 16 bits.
  const int values[] = {INT_MIN, INT_MIN + 1, -65536, -65535, -129,  -128,        -1,     0,
                        1,       127,         128,    65535,  65536, INT_MAX - 1, INT_MAX};
  const Bytes descriptors[] = {
      kSevenByte,
      kWide,
      kSteep,
      kWideReversed,
      kInputReversed,
      kLimits,
      kTemplateAndTables,
      kStopTemplate,
      cat({rec(4, "00 00"),
           rec(48, axis({65535, 0, 65535, 0}, 65535, 65535, "FF", "FF", "FF", "FF"))})};
  for (const Bytes& d : descriptors) {
    StorePtr s = makeStore(d);
    for (int pan : values)
      for (int tilt : values)
        for (int zoom : values) encode(s.get(), pan, tilt, zoom);
  }
}

struct ByteStringCase {
  const char* label;
  const char* frameIn;
  const char* bytes;
  std::uint32_t bit;
  int result;
  const char* frameOut;
};

void PrintTo(const ByteStringCase& c, std::ostream* os) {
  *os << c.label;
}

class InsertByteString : public ::testing::TestWithParam<ByteStringCase> {};

TEST_P(InsertByteString, PlacesTheLastBytesLowestBitOnTheFrameBit) {
  const ByteStringCase& c = GetParam();
  Bytes frame = hex(c.frameIn);
  Bytes bytes = hex(c.bytes);
  EXPECT_EQ(kx::insertByteString(
                frame.data(), static_cast<int>(frame.size()),
                kx::ByteView(bytes.data(), static_cast<std::uint32_t>(bytes.size())), c.bit),
            c.result)
      << c.label;
  EXPECT_EQ(toHex(frame), c.frameOut) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InsertByteString,
    ::testing::Values(
        ByteStringCase{"AB at bit 4", "00 00 00", "AB", 4, 0, "00 0A B0"},
        ByteStringCase{"top bits before the frame dropped", "00 00", "AB CD", 4, 0, "BC D0"},
        ByteStringCase{"no bytes at bit 24 of 2 bytes fail", "00 00", "", 24, -1, "00 00"},
        ByteStringCase{"failure writes nothing", "11 22", "01 02", 8, -1, "11 22"},
        ByteStringCase{"only ORs", "F0 0F", "0F", 8, 0, "FF 0F"}));

}  // namespace
