// Command codes to frames: numbered, speed, fixed and parametrised commands,
// value fields and address masks, from descriptor records alone.
#include "encoding/command.h"

#include <gtest/gtest.h>

#include <climits>

#include "encoding/address_field.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Encodes into a 128-byte buffer with guard bytes; "-1" when not served.
std::string encode(const DescriptorStore* s, int code, int argument, int capacity = 128) {
  // The fill value 0xEE makes writes visible both outside the buffer's usable part and in the
  // unused tail behind a short frame.
  Bytes buffer(static_cast<std::size_t>(capacity) + 2, 0xEE);
  int n = kx::encodeCommand(s, code, argument, buffer.data() + 1, capacity);
  EXPECT_EQ(buffer.front(), 0xEE);
  // The frame starts at buffer[1], so its first free byte is at n + 1. With a negative n the check
  // starts at buffer[1]: a code that is not served must leave the buffer untouched.
  for (std::size_t i = static_cast<std::size_t>(n > 0 ? n : 0) + 1; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xEE) << "written past the frame at " << i - 1;
  if (n < 0) return std::to_string(n);
  // A served command may have a frame of no bytes. It gets its own text so that a row can tell it
  // from a refusal.
  return n == 0 ? "(empty)" : toHex(buffer.data() + 1, static_cast<std::size_t>(n));
}

struct CommandCase {
  const char* label;
  Bytes descriptor;
  int code;
  int argument;
  const char* frame;
};

class EncodeCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EncodeCommand, BuildsTheFrameFromRecords) {
  const CommandCase& c = GetParam();
  StorePtr s = makeStore(c.descriptor);
  EXPECT_EQ(encode(s.get(), c.code, c.argument), c.frame) << c.label;
}

// Two records under one tag; for numbered codes the argument is the index that chooses between
// them.
const Bytes kNumbered = cat({rec(3, "31"), rec(3, "32 33")});
// The first byte is the speed as a signed byte, so FB is -5, and the bytes after it are the frame.
const Bytes kSpeeds = cat({rec(16, "05 A5"), rec(16, "FB AB"), rec(16, "02 A2 A3")});
// Preset template, one-based value field on byte 3, sum of bytes 1..3.
const Bytes kPreset =
    cat({rec(1, "10 00 20 00 00"), rec(102, "81 46 00 00 00"), rec(70, "80 08 00 FF")});
// Same records as kPreset but with the BCD flag set. The one-based step comes before the packing:
// 12 becomes 11, then 0x11, and the sum 46 + 00 + 11 is 57.
const Bytes kPresetBcd =
    cat({rec(1, "10 00 20 00 01"), rec(102, "81 46 00 00 00"), rec(70, "80 08 00 FF")});
// Every class boundary: one record at each served tag edge.
const Bytes kEdges =
    cat({rec(3, "03"), rec(16, "00 10"), rec(31, "00 1F"), rec(32, "20"), rec(47, "2F"),
         rec(101, "65"), rec(104, "68"), rec(64, "00 00 FF"), rec(96, "60 00"), rec(79, "00 00 FF"),
         rec(111, "6F 00"), rec(2, "02"), rec(15, "0F"), rec(48, "30"), rec(63, "3F"),
         rec(80, "50"), rec(100, "64"), rec(105, "69")});

// An index below 0 is taken as 0, while one past the last record is refused here because these
// descriptors have no value field to fall back on. An empty record counts as found and gives an
// empty frame.
INSTANTIATE_TEST_SUITE_P(
    Numbered, EncodeCommand,
    ::testing::Values(CommandCase{"first record", kNumbered, 3, 0, "31"},
                      CommandCase{"second record", kNumbered, 3, 1, "32 33"},
                      CommandCase{"beyond the records", kNumbered, 3, 2, "-1"},
                      CommandCase{"negative argument gives the first", kNumbered, 3, -1, "31"},
                      CommandCase{"INT_MIN gives the first", kNumbered, 3, INT_MIN, "31"},
                      CommandCase{"INT_MAX is beyond", kNumbered, 3, INT_MAX, "-1"},
                      CommandCase{"long header form", cat({longRec(3, "44 55")}), 3, 0, "44 55"},
                      CommandCase{"empty record gives an empty frame", cat({rec(104, "")}), 104, 0,
                                  "(empty)"},
                      CommandCase{"103 without records", kNumbered, 103, 0, "-1"},
                      CommandCase{"101 beyond its records without a value field",
                                  cat({rec(101, "01")}), 101, 5, "-1"}));

// Argument 4 lies 1 from speed 5 and 2 from speed 2, so the record for 5 wins. Speed 0 is not
// matched to a neighbour: it is refused unless a record has speed 0 itself, as the one under tag
// 16 in kEdges does. The speed byte is never part of the frame, so a record holding nothing else
// gives an empty one.
INSTANTIATE_TEST_SUITE_P(
    Speed, EncodeCommand,
    ::testing::Values(CommandCase{"exact 5", kSpeeds, 16, 5, "A5"},
                      CommandCase{"4 is nearest 5", kSpeeds, 16, 4, "A5"},
                      CommandCase{"1 is nearest 2", kSpeeds, 16, 1, "A2 A3"},
                      CommandCase{"exact -5", kSpeeds, 16, -5, "AB"},
                      CommandCase{"no speed 0 record", kSpeeds, 16, 0, "-1"},
                      CommandCase{"speed byte only: empty frame", cat({rec(17, "05")}), 17, 5,
                                  "(empty)"},
                      CommandCase{"empty speed record", cat({rec(17, "")}), 17, 0, "-1"},
                      CommandCase{"INT_MAX is limited to 127",
                                  cat({rec(18, "7F 01"), rec(18, "10 02")}), 18, INT_MAX, "01"}));

// Here the argument selects nothing: the first record of the tag is used whatever its value.
INSTANTIATE_TEST_SUITE_P(
    Fixed, EncodeCommand,
    ::testing::Values(CommandCase{"first of two", cat({rec(33, "AA"), rec(33, "BB")}), 33, 7, "AA"},
                      CommandCase{"argument ignored", cat({rec(33, "AA"), rec(33, "BB")}), 33, -9,
                                  "AA"},
                      CommandCase{"missing record", cat({rec(33, "AA")}), 34, 0, "-1"}));

// A code from 64 to 79 takes its value field from the record of that tag and its template from the
// tag 32 higher, so 70 pairs with 102. The value is reduced by one if the field is one-based,
// packed if BCD is set, put through the mask, and the checksum comes last. For kPreset and
// argument 5, byte 3 becomes 04 and the sum is 46 + 00 + 04 = 4A. Code 102 with an index beyond
// its records takes the same path, but a record it finds is copied without a checksum.
INSTANTIATE_TEST_SUITE_P(
    Parametrised, EncodeCommand,
    ::testing::Values(
        CommandCase{"one-based value 5 and sum", kPreset, 70, 5, "81 46 00 04 4A"},
        CommandCase{"numbered record unchanged, no checksum", kPreset, 102, 0, "81 46 00 00 00"},
        CommandCase{"numbered beyond records falls back to 70", kPreset, 102, 3, "81 46 00 02 48"},
        CommandCase{"BCD value 12", kPresetBcd, 70, 12, "81 46 00 11 57"},
        CommandCase{"one-based 0 fills the mask", kPreset, 70, 0, "81 46 00 FF 45"},
        CommandCase{"one-based INT_MIN wraps to 0x7FFFFFFF", kPreset, 70, INT_MIN,
                    "81 46 00 FF 45"},
        CommandCase{"mask bits 4..11 take 0xAB",
                    cat({rec(102, "81 46 00 00 00"), rec(70, "00 04 0F F0")}), 70, 0xAB,
                    "81 46 00 AB 00"},
        CommandCase{"bit 8 of the value finds no mask bit",
                    cat({rec(102, "81 46 00 00 00"), rec(70, "00 04 0F F0")}), 70, 0x1AB,
                    "81 46 00 AB 00"},
        CommandCase{"code 64 with template 96", cat({rec(96, "60 00"), rec(64, "00 00 FF")}), 64, 7,
                    "60 07"},
        CommandCase{"value field under 2 bytes inserts nothing but sums",
                    cat({rec(1, "00 00 20 00 00"), rec(102, "01 02 00"), rec(70, "80")}), 70, 9,
                    "01 02 03"},
        CommandCase{"value-field bit beyond the frame",
                    cat({rec(102, "01 02"), rec(70, "00 40 FF")}), 70, 0xFF, "01 02"},
        CommandCase{"mask longer than the frame",
                    cat({rec(102, "00 00"), rec(70, "00 00 FF FF FF FF FF FF")}), 70, -1, "FF FF"},
        CommandCase{"missing value field", cat({rec(102, "01")}), 70, 1, "-1"},
        CommandCase{"missing template", cat({rec(70, "00 00 FF")}), 70, 1, "-1"},
        CommandCase{"BCD of a negative value",
                    cat({rec(1, "00 00 00 00 01"), rec(102, "00 00"), rec(70, "00 00 FF FF")}), 70,
                    -12, "FF FE"},
        CommandCase{
            "BCD of a 9-digit value keeps eight digits",
            cat({rec(1, "00 00 00 00 01"), rec(102, "00 00 00 00"), rec(70, "00 00 FF FF FF FF")}),
            70, 123456789, "23 45 67 89"},
        CommandCase{"empty template is never checksummed",
                    cat({rec(1, "00 00 21 00 00"), rec(102, ""), rec(70, "00 00 FF")}), 70, 1,
                    "(empty)"}));

// kEdges has records just outside the served groups too, so these refusals come from the code
// itself and not from a missing record. Template tag 96 is likewise refused as a code of its own.
// Codes 272 and -192 have low bytes 16 and 0x40, which are served, so they would wrongly succeed
// if the code were narrowed to a byte before the check.
INSTANTIATE_TEST_SUITE_P(
    ClassBoundaries, EncodeCommand,
    ::testing::Values(
        CommandCase{"2", kEdges, 2, 0, "-1"}, CommandCase{"3", kEdges, 3, 0, "03"},
        CommandCase{"15", kEdges, 15, 0, "-1"}, CommandCase{"16", kEdges, 16, 0, "10"},
        CommandCase{"31", kEdges, 31, 0, "1F"}, CommandCase{"32", kEdges, 32, 0, "20"},
        CommandCase{"47", kEdges, 47, 0, "2F"}, CommandCase{"48", kEdges, 48, 0, "-1"},
        CommandCase{"63", kEdges, 63, 0, "-1"}, CommandCase{"64", kEdges, 64, 1, "60 01"},
        CommandCase{"79", kEdges, 79, 2, "6F 02"}, CommandCase{"80", kEdges, 80, 0, "-1"},
        CommandCase{"100", kEdges, 100, 0, "-1"}, CommandCase{"101", kEdges, 101, 0, "65"},
        CommandCase{"104", kEdges, 104, 0, "68"}, CommandCase{"105", kEdges, 105, 0, "-1"},
        CommandCase{"0", kEdges, 0, 0, "-1"}, CommandCase{"96", kEdges, 96, 0, "-1"},
        CommandCase{"272 (low byte 16)", kEdges, 272, 0, "-1"},
        CommandCase{"-1", kEdges, -1, 0, "-1"}, CommandCase{"INT_MIN", kEdges, INT_MIN, 0, "-1"},
        CommandCase{"INT_MAX", kEdges, INT_MAX, 0, "-1"},
        CommandCase{"-192 (low byte 0x40)", kEdges, -192, 0, "-1"}));

// The template is cut to the capacity before the value goes in. With two bytes, A0 00 takes 0x12
// at bit 8, its first byte, and gives B2 00; the uncut four bytes would have given A0 00 12 00.
TEST(EncodeCommand, CapacityCutsCopiedFramesAndTemplates) {
  StorePtr s = makeStore(cat({rec(3, "11 22"), rec(102, "A0 00 00 00"), rec(70, "00 08 FF")}));
  EXPECT_EQ(encode(s.get(), 3, 0, 1), "11");
  // The value's frame bits count from the end of the cut frame.
  EXPECT_EQ(encode(s.get(), 70, 0x12, 2), "B2 00");
  // With no capacity, a record that exists still gives 0 and not -1.
  EXPECT_EQ(encode(s.get(), 3, 0, 0), "(empty)");
}

TEST(EncodeCommand, NumberedRecordOf200BytesIsCutTo128) {
  Bytes payload(200);
  // The 200 values are all different, so a copy that started at the wrong offset could not match
  // the first 128.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  StorePtr s = makeStore(rec(3, payload));
  Bytes frame(128);
  // The buffer has exactly the stated capacity, and the result must be the count written, not the
  // record's length.
  ASSERT_EQ(kx::encodeCommand(s.get(), 3, 0, frame.data(), 128), 128);
  EXPECT_EQ(frame, Bytes(payload.begin(), payload.begin() + 128));
}

TEST(EncodeCommand, PelcoStyleGoToPresetOne) {
  // Go to preset FF 00 00 07 00 00 00, sum of bytes 1..5, value field on byte 5.
  StorePtr s = makeStore(cat({nameRec("P"), rec(1, "10 00 20 00 00"),
                              rec(102, "FF 00 00 07 00 00 00"), rec(70, "00 08 FF")}));
  // There is a single tag 102 record, at index 0, so argument 1 goes on to the value field. Bit 8
  // is the lowest bit of byte 5, and the sum 07 + 01 gives 08.
  EXPECT_EQ(encode(s.get(), 102, 1), "FF 00 00 07 00 01 08");
}

TEST(EncodeCommand, WholeSignedRangeIsDefined) {
  // Runs under UBSan in the sanitizer build: every path with extreme inputs.
  StorePtr s = makeStore(cat({rec(1, "10 00 21 00 01"), kEdges, rec(102, "81 46 00 00 00"),
                              rec(70, "FF FF FF FF FF FF FF FF FF FF")}));
  // Besides the integer limits, the list steps over both ends of a signed byte, the range to which
  // speeds are limited.
  const int values[] = {INT_MIN, INT_MIN + 1, -1000000, -129,     -128,        -1,     0,
                        1,       127,         128,      99999999, INT_MAX - 1, INT_MAX};
  // The returned text is not compared, but encode still checks the guard and tail bytes on each
  // call.
  for (int code : values) {
    for (int argument : values) encode(s.get(), code, argument);
  }
  // Runs through all byte-sized codes and beyond them on both sides, so codes that differ from a
  // served one only above the low byte are included.
  for (int code = -300; code <= 300; ++code) {
    for (int argument : values) encode(s.get(), code, argument);
  }
}

// bits_test.cpp has a MaskCase with other fields. The unnamed namespaces keep the two types apart,
// so this one has to stay inside its own.
struct MaskCase {
  const char* label;
  Bytes descriptor;
  int address;
  int length;        // written length; 99 when untouched
  const char* mask;  // "" for none
};

class MakeAddressMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MakeAddressMask, BuildsTheMaskBlock) {
  const MaskCase& c = GetParam();
  StorePtr s = makeStore(c.descriptor);
  // 99 is no length that the function gives in these rows, so it shows whether the output was
  // written. A descriptor without a tag 64 record leaves it at 99, while a record that yields no
  // mask sets it to 0.
  std::int32_t length = 99;
  std::uint8_t* mask = kx::makeAddressMask(s.get(), c.address, &length);
  EXPECT_EQ(length, c.length) << c.label;
  std::string got = mask ? toHex(mask, static_cast<std::size_t>(length)) : "";
  // The 256-byte block is checked by size alone: two hex digits per byte and a space between bytes
  // make 256 * 3 - 1 characters.
  if (length == 256) {
    EXPECT_EQ(got.size(), 256u * 3 - 1) << c.label;
  } else {
    EXPECT_EQ(got, c.mask) << c.label;
  }
  // The block belongs to the caller, who gives it back through kx::release.
  kx::release(mask);
}

// The low 12 bits of the first two bytes are a signed span in bits, so 0F F8 is -8 and 0F F7 is
// -9. A negative span gives a block of that many bits rounded up to bytes: 1 for -8, 2 for -9, 256
// for -2048. Zero or positive spans give none. The top bit of the first byte makes addresses
// one-based, so 5 is stored as 04 and 0 wraps to FF.
INSTANTIATE_TEST_SUITE_P(
    Table, MakeAddressMask,
    ::testing::Values(
        MaskCase{"span -8, address 5", rec(64, "0F F8 FF"), 5, 1, "05"},
        MaskCase{"one-based", rec(64, "8F F8 FF"), 5, 1, "04"},
        MaskCase{"one-based address 0 wraps", rec(64, "8F F8 FF"), 0, 1, "FF"},
        MaskCase{"span -16, low byte", rec(64, "0F F0 00 FF"), 5, 2, "00 05"},
        MaskCase{"span -16, high byte", rec(64, "0F F0 FF 00"), 5, 2, "05 00"},
        MaskCase{"span -9", rec(64, "0F F7 FF FF"), 0x1FF, 2, "01 FF"},
        MaskCase{"mask bits before the block", rec(64, "0F F8 0F 00"), 0x35, 1, "00"},
        MaskCase{"span -2048 gives 256 bytes", rec(64, "08 00 FF"), 1, 256, ""},
        MaskCase{"bits 4..6 are not read", rec(64, "7F F8 FF"), 5, 1, "05"},
        MaskCase{"span 2047: no mask", rec(64, "07 FF FF"), 5, 0, ""},
        MaskCase{"span 0: no mask", rec(64, "00 00 FF"), 5, 0, ""},
        MaskCase{"BCD address 12", cat({rec(1, "00 00 00 00 01"), rec(64, "0F F8 FF")}), 12, 1,
                 "12"},
        MaskCase{"record under 2 bytes: no mask", rec(64, "0F"), 5, 0, ""},
        MaskCase{"no tag-64 record: length untouched", rec(65, "0F F8 FF"), 5, 99, ""},
        MaskCase{"INT_MIN one-based", rec(64, "8F E0 FF FF FF FF"), INT_MIN, 4, "7F FF FF FF"}));

TEST(MakeAddressMask, OutOfMemoryIsToldApart) {
  StorePtr s = makeStore(rec(64, "0F F8 FF"));
  // Starting from 0, the length that means no mask, the test passes only if -1 is really written
  // for a failed allocation.
  std::int32_t length = 0;
  // Armed only after the store is built, so that the failure is aimed at the mask block. The check
  // that follows is an EXPECT, which lets the test go on and switch the hook off even when it
  // fails.
  kx::testing::failAllocation(1);
  EXPECT_EQ(kx::makeAddressMask(s.get(), 5, &length), nullptr);
  kx::testing::failAllocation(0);
  EXPECT_EQ(length, -1);
}

}  // namespace
