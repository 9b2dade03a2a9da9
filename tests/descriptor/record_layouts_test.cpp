// The record layout readers, payload bytes in and fields out: the settings
// record's checksum rule, the value field, the address field and the axis
// field, each with the short payloads that their layouts must survive.
#include <gtest/gtest.h>

#include <string>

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
  return "<" + toHex(v.data(), v.size()) + ">";
}

std::string flag(const char* name, bool on) {
  return on ? std::string(" ") + name : std::string();
}

// Each reader's result in one line, so that a case states all of it.
std::string settingsText(const kx::ProtocolSettings& s) {
  const kx::ChecksumRule r = kx::checksumRuleOf(s);
  return "class " + std::to_string(r.checksumClass) + " first " + std::to_string(r.first) +
         " tail " + std::to_string(r.tail) + " form " + std::to_string(r.form) +
         flag("clearBit7", r.clearBit7) + flag("known", r.known()) + flag("bcd", kx::bcdValues(s));
}

std::string valueFieldText(const kx::ValueFieldLayout& f) {
  return "bit " + std::to_string(f.valueBit) + " mask " + hexOf(f.mask) +
         flag("hasMask", f.hasMask) + flag("oneBased", f.oneBased);
}

std::string addressFieldText(const kx::AddressFieldLayout& f) {
  if (!f.present) return "none";
  return "span " + std::to_string(f.span) + " block " + std::to_string(f.blockLength) + " mask " +
         hexOf(f.mask) + flag("hasSpan", f.hasSpan) + flag("hasMask", f.hasMask) +
         flag("oneBased", f.oneBased);
}

std::string axisFieldText(const kx::DescriptorRecord& r) {
  const std::string length = "length " + std::to_string(kx::axisFieldLength(r));
  kx::AxisField f{};
  if (!kx::readAxisField(r, f)) return length + ": no axis";
  return length + ": input " + std::to_string(f.inputMin) + "," + std::to_string(f.inputMax) +
         " output " + std::to_string(f.outputMin) + "," + std::to_string(f.outputMax) + " bit " +
         std::to_string(f.valueBit) + " directionBit " + std::to_string(f.directionBit) + " mask " +
         hexOf(f.mask) + " directions " + hexOf(f.directions[0]) + hexOf(f.directions[1]) +
         hexOf(f.directions[2]);
}

struct LayoutCase {
  const char* label;
  const char* payload;
  const char* fields;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.label;
}

class SettingsRecord : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SettingsRecord, GivesTheChecksumRuleAndBcdFlag) {
  OneRecord one(kx::kSettingsTag, GetParam().payload);
  EXPECT_EQ(settingsText(kx::readSettings(one.record)), GetParam().fields);
  // The store holds the same reading of its first settings record.
  EXPECT_EQ(settingsText(one.store->settings), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, SettingsRecord,
    ::testing::Values(
        LayoutCase{"empty: no checksum", "", "class 0 first 0 tail 0 form 0"},
        LayoutCase{"sum from byte 1", "10 00 20 00 00", "class 2 first 1 tail 0 form 0 known"},
        LayoutCase{"xor, the byte kept with bit 7 cleared, tail 10, BCD", "3A 00 17 00 01",
                   "class 1 first 3 tail 10 form 3 clearBit7 known bcd"},
        LayoutCase{"short, with class 15, none the driver knows", "00 00 F2",
                   "class 15 first 0 tail 0 form 2"},
        LayoutCase{"inverted; only bit 0 of the value flags is BCD", "0F FF 21 FF FE",
                   "class 2 first 0 tail 15 form 1 known"}));

TEST(SettingsRecordNone, ReadsAsZero) {
  EXPECT_EQ(settingsText(kx::readSettings(kx::DescriptorRecord())),
            "class 0 first 0 tail 0 form 0");
}

class ValueField : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ValueField, ReadsFlagBitAndMask) {
  OneRecord one(70, GetParam().payload);
  EXPECT_EQ(valueFieldText(kx::readValueField(one.record)), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ValueField,
    ::testing::Values(LayoutCase{"empty: no mask", "", "bit 0 mask <>"},
                      LayoutCase{"one byte: no mask", "80", "bit 0 mask <> oneBased"},
                      LayoutCase{"bit 8 through FF", "00 08 FF", "bit 8 mask <FF> hasMask"},
                      LayoutCase{"bit 7 of byte 0 is the flag, not a bit position", "FF FF 0F F0",
                                 "bit 32767 mask <0F F0> hasMask oneBased"},
                      LayoutCase{"two bytes: a field with an empty mask", "80 00",
                                 "bit 0 mask <> hasMask oneBased"}));

class AddressField : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AddressField, ReadsSpanAndBlock) {
  OneRecord one(kx::kAddressFieldTag, GetParam().payload);
  EXPECT_EQ(addressFieldText(kx::readAddressField(one.record)), GetParam().fields);
  EXPECT_EQ(addressFieldText(kx::readAddressField(one.store.get())), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AddressField,
    ::testing::Values(
        LayoutCase{"empty: no span", "", "span 0 block 0 mask <>"},
        LayoutCase{"one byte: its flag, no span", "80", "span 0 block 0 mask <> oneBased"},
        LayoutCase{"span -8: one byte", "0F F8 FF", "span -8 block 1 mask <FF> hasSpan hasMask"},
        LayoutCase{"span -9: two bytes", "8F F7 01 00",
                   "span -9 block 2 mask <01 00> hasSpan hasMask oneBased"},
        LayoutCase{"span -1", "0F FF 0F", "span -1 block 1 mask <0F> hasSpan hasMask"},
        LayoutCase{"span -2048: the longest block", "08 00 FF",
                   "span -2048 block 256 mask <FF> hasSpan hasMask"},
        LayoutCase{"span 2047 makes no mask", "07 FF 01", "span 2047 block 0 mask <01> hasSpan"},
        LayoutCase{"span 0 makes no mask", "00 00", "span 0 block 0 mask <> hasSpan"},
        LayoutCase{"bits 4 to 6 are not the span's", "F8 01 0F",
                   "span -2047 block 256 mask <0F> hasSpan hasMask oneBased"}));

TEST(AddressFieldNone, IsNotPresent) {
  StorePtr s = makeStore(nameRec("M"));
  EXPECT_EQ(addressFieldText(kx::readAddressField(s.get())), "none");
}

class AxisFieldLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AxisFieldLayout, ReadsNumbersAndCountedStrings) {
  OneRecord one(48, GetParam().payload);
  EXPECT_EQ(axisFieldText(one.record), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AxisFieldLayout,
    ::testing::Values(
        LayoutCase{"every string empty: 16 bytes",
                   "00 01 00 64 00 00 00 3F 00 10 00 18 00 00 00 00",
                   "length 16: input 1,100 output 0,63 bit 16 directionBit 24 mask <> "
                   "directions <><><>"},
        LayoutCase{"mask and three directions",
                   "FF FF 00 00 12 34 00 3F 00 08 00 00 02 0F FF 01 04 00 01 02",
                   "length 20: input 65535,0 output 4660,63 bit 8 directionBit 0 mask <0F FF> "
                   "directions <04><><02>"},
        LayoutCase{"bytes after the strings are not the record's",
                   "00 00 00 64 00 00 00 3F 00 00 00 00 01 3F 00 00 00 AA BB",
                   "length 17: input 0,100 output 0,63 bit 0 directionBit 0 mask <3F> "
                   "directions <><><>"},
        LayoutCase{"the last string runs past the end",
                   "00 00 00 64 00 00 00 3F 00 00 00 00 00 00 00 02 AA", "length 18: no axis"},
        LayoutCase{"too short for the four counts", "00 00 00 64 00 00 00 3F 00 00 00 00 00 00",
                   "length 16: no axis"},
        LayoutCase{"counts read past the end are 0", "", "length 16: no axis"}));

}  // namespace
