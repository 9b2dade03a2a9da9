// The record layout readers, payload bytes in and fields out: the settings
// record's checksum rule, the value field, the address field and the axis
// field, each with the short payloads that their layouts must survive.
#include <gtest/gtest.h>

#include "descriptor/address_field.h"
#include "descriptor/axis_field.h"
#include "descriptor/settings_record.h"
#include "descriptor/value_field.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// A store holding one record of tag with the payload, and that record.
struct OneRecord {
  OneRecord(int tag, const char* payloadHex) : store(makeStore(rec(tag, payloadHex))) {
    record = kx::findRecord(store.get(), tag, 0);
  }
  StorePtr store;
  kx::DescriptorRecord record;
};

std::string hexOf(kx::ByteView v) {
  return toHex(v.data(), v.size());
}

struct SettingsCase {
  const char* label;
  const char* payload;
  int checksumClass, first, tail, form;
  bool clearBit7, known, bcd;
};

class SettingsRecord : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsRecord, GivesTheChecksumRuleAndBcdFlag) {
  const SettingsCase& c = GetParam();
  OneRecord one(kx::kSettingsTag, c.payload);
  const kx::ProtocolSettings settings = kx::readSettings(one.record);
  // The store reads the same record the same way.
  EXPECT_EQ(one.store->settings.checksumMode, settings.checksumMode) << c.label;
  const kx::ChecksumRule rule = kx::checksumRuleOf(settings);
  EXPECT_EQ(rule.checksumClass, c.checksumClass) << c.label;
  EXPECT_EQ(rule.first, c.first) << c.label;
  EXPECT_EQ(rule.tail, c.tail) << c.label;
  EXPECT_EQ(rule.form, c.form) << c.label;
  EXPECT_EQ(rule.clearBit7, c.clearBit7) << c.label;
  EXPECT_EQ(rule.known(), c.known) << c.label;
  EXPECT_EQ(kx::bcdValues(settings), c.bcd) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, SettingsRecord,
    ::testing::Values(SettingsCase{"empty: no checksum", "", 0, 0, 0, 0, false, false, false},
                      SettingsCase{"sum from byte 1", "10 00 20 00 00", 2, 1, 0, 0, false, true,
                                   false},
                      SettingsCase{"xor, kept byte with bit 7 cleared, tail 10, BCD",
                                   "3A 00 17 00 01", 1, 3, 10, 3, true, true, true},
                      SettingsCase{"short: the mode's class 15 is none the driver knows",
                                   "00 00 F2", 15, 0, 0, 2, false, false, false},
                      SettingsCase{"inverted; only bit 0 of the value flags is BCD",
                                   "0F FF 21 FF FE", 2, 0, 15, 1, false, true, false}));

TEST(SettingsRecord, NoRecordReadsAsZero) {
  const kx::ProtocolSettings s = kx::readSettings(kx::DescriptorRecord());
  EXPECT_EQ(s.checksumRange | s.reserved1 | s.checksumMode | s.reserved3 | s.valueFlags, 0);
}

struct ValueFieldCase {
  const char* label;
  const char* payload;
  bool hasMask, oneBased;
  std::uint32_t valueBit;
  const char* mask;
};

class ValueField : public ::testing::TestWithParam<ValueFieldCase> {};

TEST_P(ValueField, ReadsFlagBitAndMask) {
  const ValueFieldCase& c = GetParam();
  OneRecord one(70, c.payload);
  const kx::ValueFieldLayout f = kx::readValueField(one.record);
  EXPECT_EQ(f.hasMask, c.hasMask) << c.label;
  EXPECT_EQ(f.oneBased, c.oneBased) << c.label;
  EXPECT_EQ(f.valueBit, c.valueBit) << c.label;
  EXPECT_EQ(hexOf(f.mask), c.mask) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ValueField,
    ::testing::Values(ValueFieldCase{"empty: no mask", "", false, false, 0, ""},
                      ValueFieldCase{"one byte: no mask", "80", false, true, 0, ""},
                      ValueFieldCase{"bit 8 through FF", "00 08 FF", true, false, 8, "FF"},
                      ValueFieldCase{"bit 7 of byte 0 is the flag, not a bit position",
                                     "FF FF 0F F0", true, true, 32767, "0F F0"},
                      ValueFieldCase{"a mask-less field still has its flag", "80 00", true, true, 0,
                                     ""}));

struct AddressCase {
  const char* label;
  const char* payload;
  bool hasSpan, oneBased;
  int span;
  bool hasMask;
  int blockLength;
  const char* mask;
};

class AddressField : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressField, ReadsSpanAndBlock) {
  const AddressCase& c = GetParam();
  OneRecord one(kx::kAddressFieldTag, c.payload);
  for (const kx::AddressFieldLayout& f :
       {kx::readAddressField(one.record), kx::readAddressField(one.store.get())}) {
    EXPECT_TRUE(f.present) << c.label;
    EXPECT_EQ(f.hasSpan, c.hasSpan) << c.label;
    EXPECT_EQ(f.oneBased, c.oneBased) << c.label;
    EXPECT_EQ(f.span, c.span) << c.label;
    EXPECT_EQ(f.hasMask, c.hasMask) << c.label;
    EXPECT_EQ(f.blockLength, c.blockLength) << c.label;
    EXPECT_EQ(hexOf(f.mask), c.mask) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AddressField,
    ::testing::Values(
        AddressCase{"empty: no span", "", false, false, 0, false, 0, ""},
        AddressCase{"one byte: its flag, no span", "80", false, true, 0, false, 0, ""},
        AddressCase{"span -8: one byte", "0F F8 FF", true, false, -8, true, 1, "FF"},
        AddressCase{"span -9: two bytes", "8F F7 01 00", true, true, -9, true, 2, "01 00"},
        AddressCase{"span -1", "0F FF 0F", true, false, -1, true, 1, "0F"},
        AddressCase{"span -2048: the longest block", "08 00 FF", true, false, -2048, true, 256,
                    "FF"},
        AddressCase{"span 2047 makes no mask", "07 FF 01", true, false, 2047, false, 0, "01"},
        AddressCase{"span 0 makes no mask", "00 00", true, false, 0, false, 0, ""},
        AddressCase{"bits 4 to 6 are not the span's", "F8 01 0F", true, true, -2047, true, 256,
                    "0F"}));

TEST(AddressField, NoRecordIsNotPresent) {
  StorePtr s = makeStore(nameRec("M"));
  EXPECT_FALSE(kx::readAddressField(s.get()).present);
  EXPECT_FALSE(kx::readAddressField(s.get()).hasMask);
}

struct AxisCase {
  const char* label;
  const char* payload;
  bool read;
  std::uint32_t length;  // what the counts ask for
  // When read: the numbers, then mask and direction bytes.
  int inputMin, inputMax, outputMin, outputMax;
  std::uint32_t valueBit, directionBit;
  const char *mask, *negative, *stop, *positive;
};

class AxisFieldLayout : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisFieldLayout, ReadsNumbersAndCountedStrings) {
  const AxisCase& c = GetParam();
  OneRecord one(48, c.payload);
  EXPECT_EQ(kx::axisFieldLength(one.record), c.length) << c.label;
  kx::AxisField f{};
  ASSERT_EQ(kx::readAxisField(one.record, f), c.read) << c.label;
  if (!c.read) return;
  EXPECT_EQ(f.inputMin, c.inputMin) << c.label;
  EXPECT_EQ(f.inputMax, c.inputMax) << c.label;
  EXPECT_EQ(f.outputMin, c.outputMin) << c.label;
  EXPECT_EQ(f.outputMax, c.outputMax) << c.label;
  EXPECT_EQ(f.valueBit, c.valueBit) << c.label;
  EXPECT_EQ(f.directionBit, c.directionBit) << c.label;
  EXPECT_EQ(hexOf(f.mask), c.mask) << c.label;
  EXPECT_EQ(hexOf(f.directions[0]), c.negative) << c.label;
  EXPECT_EQ(hexOf(f.directions[1]), c.stop) << c.label;
  EXPECT_EQ(hexOf(f.directions[2]), c.positive) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AxisFieldLayout,
    ::testing::Values(AxisCase{"every string empty: 16 bytes",
                               "00 01 00 64 00 00 00 3F 00 10 00 18 00 00 00 00", true, 16, 1, 100,
                               0, 63, 16, 24, "", "", "", ""},
                      AxisCase{"mask and three directions",
                               "FF FF 00 00 12 34 00 3F 00 08 00 00 02 0F FF 01 04 00 01 02", true,
                               20, 65535, 0, 0x1234, 63, 8, 0, "0F FF", "04", "", "02"},
                      AxisCase{"bytes after the strings are not the record's",
                               "00 00 00 64 00 00 00 3F 00 00 00 "
                               "00 01 3F 00 00 00 AA BB",
                               true, 17, 0, 100, 0, 63, 0, 0, "3F", "", "", ""},
                      AxisCase{"the last string runs past the end",
                               "00 00 00 64 00 00 00 3F 00 00 00 00 00 00 00 02 AA", false, 18, 0,
                               0, 0, 0, 0, 0, "", "", "", ""},
                      AxisCase{"too short for the four counts",
                               "00 00 00 64 00 00 00 3F 00 00 00 00 00 00", false, 16, 0, 0, 0, 0,
                               0, 0, "", "", "", ""},
                      AxisCase{"counts read past the end are 0", "", false, 16, 0, 0, 0, 0, 0, 0,
                               "", "", "", ""}));

}  // namespace
