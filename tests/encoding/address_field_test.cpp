// Which addresses an address field carries: an address fits when its mask
// reads back as the address, and the range names the addresses that do.
#include "encoding/address_field.h"

#include <gtest/gtest.h>

#include <climits>

#include "encoding/settings.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Checks the address range that a descriptor's address field reports against what its mask can
// hold. The test builds a store from a table row, compares kx::addressRange with the row, then
// probes addresses at and around both ends. For a probe, kx::addressFits and the separately
// written readsBack must both agree with the range. Rows without a usable field have no range, and
// addressFits must then accept the addresses tried, extremes included. kBcd is the settings record
// that switches a row to BCD digits.
const Bytes kBcd = rec(1, "00 00 00 00 01");

struct FieldCase {
  const char* label;
  Bytes descriptor;
  bool hasRange;
  std::int32_t first, last;
};

class AddressRange : public ::testing::TestWithParam<FieldCase> {};

// Reads the address back out of the mask block the driver builds, through
// the field's mask: the definition of "carried" that the range must match.
bool readsBack(const DescriptorStore* store, std::int32_t address) {
  std::int32_t length = 0;
  std::uint8_t* block = kx::makeAddressMask(store, address, &length);
  if (block == nullptr) return false;
  const kx::AddressFieldLayout f = kx::readAddressField(store);
  std::uint64_t bits = 0;
  int next = 0;  // the value bit the next set mask bit holds
  // Walks the mask from the lowest bit of its last byte upwards, and stops once 32 value bits are
  // placed.
  for (std::uint32_t j = 0; j < f.mask.size() * 8 && next < 32; ++j) {
    if ((f.mask.at(f.mask.size() - 1 - j / 8) & (1u << (j % 8))) == 0) continue;
    // A mask may be longer than the block. A set bit outside the block reads as 0 but still uses
    // up a value bit, so with mask 01 0F and a one-byte block, address 16 reads back as 0.
    const bool inBlock = j / 8 < static_cast<std::uint32_t>(length);
    if (inBlock && (block[length - 1 - j / 8] & (1u << (j % 8))) != 0)
      bits |= std::uint64_t{1} << next;
    ++next;
  }
  kx::release(block);
  std::int64_t value = 0;
  if (kx::bcdFlag(store)) {
    for (std::int64_t scale = 1; bits != 0; bits >>= 4, scale *= 10) {
      if ((bits & 0xF) > 9) return false;
      value += static_cast<std::int64_t>(bits & 0xF) * scale;
    }
  } else {
    value = static_cast<std::int64_t>(bits);
  }
  // The sum is 64-bit, so address -1 under a 32-bit mask reads back as 4294967295 and does not
  // match.
  return value + (f.oneBased ? 1 : 0) == address;
}

TEST_P(AddressRange, NamesExactlyTheAddressesThatReadBack) {
  const FieldCase& c = GetParam();
  StorePtr s = makeStore(cat({nameRec("M"), c.descriptor}));
  // No row has -7 as an end, so an output left unset shows up.
  std::int32_t first = -7, last = -7;
  ASSERT_EQ(kx::addressRange(s.get(), &first, &last), c.hasRange) << c.label;
  if (!c.hasRange) {
    for (std::int32_t a : {0, 1, 999, -1, INT32_MAX, INT32_MIN})
      EXPECT_TRUE(kx::addressFits(s.get(), a)) << c.label << " " << a;
    return;
  }
  EXPECT_EQ(first, c.first) << c.label;
  EXPECT_EQ(last, c.last) << c.label;
  // Probing in 64 bits keeps last + 1 defined when last is INT32_MAX; values no int32 can hold are
  // skipped below.
  for (std::int64_t a : {std::int64_t{first} - 1, std::int64_t{first}, std::int64_t{first} + 1,
                         std::int64_t{last} - 1, std::int64_t{last}, std::int64_t{last} + 1,
                         std::int64_t{INT32_MIN}, std::int64_t{-1}, std::int64_t{999}}) {
    if (a < INT32_MIN || a > INT32_MAX) continue;
    const auto address = static_cast<std::int32_t>(a);
    const bool inside = a >= first && a <= last;
    EXPECT_EQ(kx::addressFits(s.get(), address), inside) << c.label << " " << a;
    EXPECT_EQ(readsBack(s.get(), address), inside) << c.label << " " << a;
  }
}

// The BCD row with mask 7F ends at 79 because the tens digit has three bits: 80 needs a fourth,
// loses it and reads back as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressRange,
    ::testing::Values(
        FieldCase{"one byte, eight bits", rec(64, "0F F8 FF"), true, 0, 255},
        FieldCase{"one byte, counted from 1", rec(64, "8F F8 FF"), true, 1, 256},
        FieldCase{"three bits of a header byte", rec(64, "0F F8 07"), true, 0, 7},
        FieldCase{"two bytes, second byte's bits", rec(64, "0F F0 00 FF"), true, 0, 255},
        FieldCase{"nine bits over two bytes", rec(64, "0F F7 01 FF"), true, 0, 511},
        FieldCase{"mask bits before the block hold nothing", rec(64, "0F F8 0F 00"), true, 0, 0},
        FieldCase{"mask partly before the block", rec(64, "0F F8 01 0F"), true, 0, 15},
        FieldCase{"two BCD digits", cat({kBcd, rec(64, "0F F0 0F 0F")}), true, 0, 99},
        FieldCase{"BCD digit and three bits", cat({kBcd, rec(64, "0F F8 7F")}), true, 0, 79},
        FieldCase{"BCD, counted from 1", cat({kBcd, rec(64, "8F F8 FF")}), true, 1, 100},
        FieldCase{"32 bits", rec(64, "0F E0 FF FF FF FF"), true, 0, INT32_MAX},
        FieldCase{"empty mask carries its first address alone", rec(64, "0F F8 00"), true, 0, 0},
        FieldCase{"no address field", rec(3, "01"), false, 0, 0},
        FieldCase{"span not negative", rec(64, "07 FF FF"), false, 0, 0},
        FieldCase{"too short for a span", rec(64, "0F"), false, 0, 0}));

}  // namespace
