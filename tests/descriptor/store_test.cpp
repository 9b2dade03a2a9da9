// Record framing and the four searches of the descriptor store.
#include "descriptor/store.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Walks a store and describes each record as "offset:tag:payloadHex".
std::vector<std::string> walk(const DescriptorStore* s) {
  std::vector<std::string> out;
  // A record that tests false ends the loop, whether the bytes ran out or a cut record follows. An
  // empty payload leaves nothing after the second colon, as in "4:4:".
  for (kx::DescriptorRecord r = kx::firstRecord(s); r; r = kx::nextRecord(s, r)) {
    kx::ByteView p = r.payload();
    out.push_back(std::to_string(r.offset) + ":" + std::to_string(r.tag()) + ":" +
                  toHex(p.data(), p.size()));
  }
  return out;
}

struct WalkCase {
  const char* label;
  const char* descriptorHex;
  // The expected output of walk, in descriptor order; an empty list means that no whole record is
  // there.
  std::vector<std::string> records;
};

class RecordWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RecordWalk, VisitsExactlyTheWholeRecords) {
  const WalkCase& c = GetParam();
  StorePtr s = makeStore(hex(c.descriptorHex));
  // A cut or empty descriptor still makes a store; bytes that form no whole record are only left
  // out of the walk.
  ASSERT_TRUE(s);
  EXPECT_EQ(walk(s.get()), c.records) << c.label;
}

const std::string k130(130 * 2, 'A');

// A short header is the tag and one length byte. A length byte with its high bit set starts the
// long form, where the length takes three bytes: 03 80 00 01 55 is a four-byte header and one
// payload byte, so the next record is at offset 5. In the truncated long header row, 05 80 00 is
// one byte short of such a header. The walk stops at the first record that does not fit and keeps
// those before it.
INSTANTIATE_TEST_SUITE_P(
    Framing, RecordWalk,
    ::testing::Values(
        WalkCase{"empty descriptor", "", {}},
        WalkCase{"short form then empty record", "03 02 AA BB 04 00", {"0:3:AA BB", "4:4:"}},
        WalkCase{"long form with a one-byte payload, then an empty tag-4 record",
                 "03 80 00 01 55 04 00",
                 {"0:3:55", "5:4:"}},
        WalkCase{"record ending exactly on the last byte",
                 "03 01 11 05 02 22 33",
                 {"0:3:11", "3:5:22 33"}},
        WalkCase{"truncated short header (one byte left) ends the walk", "03 01 11 05", {"0:3:11"}},
        WalkCase{"truncated long header ends the walk", "03 01 11 05 80 00", {"0:3:11"}},
        WalkCase{"declared payload past the end is left out", "03 01 11 05 05 22 33", {"0:3:11"}},
        WalkCase{"oversize long-form length is left out", "03 01 11 05 FF FF FF 00", {"0:3:11"}},
        WalkCase{"cut first record leaves nothing", "03 05 11", {}},
        WalkCase{
            "long form carrying a length of zero", "07 80 00 00 08 01 01", {"0:7:", "4:8:01"}}));

// 130 is 0x82, which has the high bit set and so cannot stand as a one-byte length. Four header
// bytes and 130 payload bytes put the next record at 134; a step that counted only two header
// bytes would land at 132, still inside the payload.
TEST(RecordWalk, LongRecordOf130BytesIsSteppedOverWhole) {
  Bytes d = cat({longRec(3, Bytes(130, 0xAA)), rec(5, "01")});
  ASSERT_EQ(d[1], 0x80);
  ASSERT_EQ(d[2], 0x00);
  ASSERT_EQ(d[3], 0x82);
  StorePtr s = makeStore(d);
  kx::DescriptorRecord r = kx::firstRecord(s.get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r.payloadLength, 130u);
  kx::DescriptorRecord next = kx::nextRecord(s.get(), r);
  ASSERT_TRUE(next);
  EXPECT_EQ(next.offset, 134u);
  EXPECT_EQ(next.tag(), 5);
}

// The descriptor is 01 01 12 09 02 34 56, so an unbounded at(1) would give 0x09. The two-byte read
// takes the high byte first and fills the missing low byte with zero: 0x1200, not 0x1209. A
// sub-view that starts past the end is empty.
TEST(RecordView, ReadsPastThePayloadGiveZero) {
  StorePtr s = makeStore(cat({rec(1, "12"), rec(9, "34 56")}));
  kx::ByteView p = kx::firstRecord(s.get()).payload();
  EXPECT_EQ(p.at(0), 0x12);
  EXPECT_EQ(p.at(1), 0);  // not the next record's tag
  EXPECT_EQ(p.u16(0), 0x1200);
  EXPECT_EQ(p.sub(5).size(), 0u);
}

struct FindCase {
  int tag;
  // Counts from 0 among the records of this tag alone; a negative number is taken as 0.
  int n;
  int expectedOffset;  // -1: none
};

class FindRecordTable : public ::testing::TestWithParam<FindCase> {};

// Tags 1, 3, 3, 5, 3 at offsets 0, 3, 6, 9, 12.
const Bytes kFindDescriptor =
    cat({rec(1, "00"), rec(3, "A1"), rec(3, "A2"), rec(5, "B1"), rec(3, "A3")});

// Both searches are held to a fixed offset, not just to each other, so an error that they share
// would show too.
TEST_P(FindRecordTable, FindsTheNthRecordOfATag) {
  const FindCase& c = GetParam();
  StorePtr s = makeStore(kFindDescriptor);
  kx::DescriptorRecord r = kx::findRecord(s.get(), c.tag, c.n);
  kx::DescriptorRecord linear = kx::findRecordLinear(s.get(), c.tag, c.n);
  EXPECT_EQ(r ? static_cast<int>(r.offset) : -1, c.expectedOffset) << c.tag << "," << c.n;
  EXPECT_EQ(linear ? static_cast<int>(linear.offset) : -1, c.expectedOffset);
}

// Tag 3 sits at offsets 3, 6 and 12, so number 2 gives 12 and number 3 gives none. Tags 259 and
// -253 both become 3 when cut to a byte; expecting none shows that the whole int is compared.
INSTANTIATE_TEST_SUITE_P(Search, FindRecordTable,
                         ::testing::Values(FindCase{3, 0, 3}, FindCase{3, 1, 6}, FindCase{3, 2, 12},
                                           FindCase{3, 3, -1}, FindCase{3, -1, 3},
                                           FindCase{3, -5, 3}, FindCase{3, INT_MIN, 3},
                                           FindCase{3, INT_MAX, -1}, FindCase{259, 0, -1},
                                           FindCase{-253, 0, -1}, FindCase{1, 0, 0},
                                           FindCase{5, 0, 9}, FindCase{4, 0, -1},
                                           FindCase{256, 0, -1}));

// No bytes at all still make a usable store: the searches return none and the settings read as
// zero.
TEST(FindRecord, EmptyStoreFindsNothing) {
  StorePtr s = makeStore({});
  EXPECT_FALSE(kx::firstRecord(s.get()));
  EXPECT_FALSE(kx::findRecord(s.get(), 0, 0));
  EXPECT_FALSE(kx::findNearestRecord(s.get(), 16, 0));
  EXPECT_EQ(s->settings.checksumMode, 0);
}

// The second record declares four payload bytes but only two are there, so neither the search nor
// the count may include it.
TEST(FindRecord, CutLastRecordIsNeverFound) {
  StorePtr s = makeStore(cat({rec(3, "11"), hex("03 04 22 33")}));
  EXPECT_TRUE(kx::findRecord(s.get(), 3, 0));
  EXPECT_FALSE(kx::findRecord(s.get(), 3, 1));
  EXPECT_EQ(kx::countRecords(s.get(), 3), 1);
}

struct NearestCase {
  const char* label;
  std::vector<int> speeds;  // one tag-16 record each, in this order
  // May lie outside a byte's range; the search limits it to -128..127 before comparing.
  int wanted;
  int expectedIndex;  // position among the records; -1: none
};

class NearestSpeed : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestSpeed, PicksExactThenNearestOfSameSign) {
  const NearestCase& c = GetParam();
  Bytes d;
  for (std::size_t i = 0; i < c.speeds.size(); ++i) {
    // The first payload byte is the speed, the second the record's position, so the test can tell
    // records of equal speed apart.
    Bytes r = rec(16, Bytes{static_cast<std::uint8_t>(c.speeds[i]), static_cast<std::uint8_t>(i)});
    d.insert(d.end(), r.begin(), r.end());
  }
  StorePtr s = makeStore(d);
  for (bool linear : {false, true}) {
    kx::DescriptorRecord r = linear ? kx::findNearestRecordLinear(s.get(), 16, c.wanted)
                                    : kx::findNearestRecord(s.get(), 16, c.wanted);
    EXPECT_EQ(r ? r.payload().at(1) : -1, c.expectedIndex)
        << c.label << (linear ? " (linear)" : "");
  }
}

// Only records with the sign of the wanted speed are candidates, and 0 matches 0 alone. Wanted 14
// is 4 away from 10 and 6 from 20, so index 1 wins; 15 is 5 away from both and the earlier record
// wins. Wanted 256 is limited to 127 and finds 100, whereas cutting it to a byte would give 0 and
// find index 0.
INSTANTIATE_TEST_SUITE_P(
    Search, NearestSpeed,
    ::testing::Values(NearestCase{"exact 10", {0, 10, -10, 20}, 10, 1},
                      NearestCase{"14 is nearest to 10", {0, 10, -10, 20}, 14, 1},
                      NearestCase{"15 ties 10 and 20, first wins", {0, 10, -10, 20}, 15, 1},
                      NearestCase{"16 is nearest to 20", {0, 10, -10, 20}, 16, 3},
                      NearestCase{"1 never reaches speed 0", {0, 10, -10, 20}, 1, 1},
                      NearestCase{"-1 finds the negative one", {0, 10, -10, 20}, -1, 2},
                      NearestCase{"-100 finds the negative one", {0, 10, -10, 20}, -100, 2},
                      NearestCase{"0 finds only speed 0", {0, 10, -10, 20}, 0, 0},
                      NearestCase{"exact match beats an earlier candidate", {12, 10}, 10, 1},
                      NearestCase{"duplicate positives: first", {5, 5}, 5, 0},
                      NearestCase{"duplicate negatives: first", {-7, -7}, -7, 0},
                      NearestCase{"only negatives, wanted positive", {-3, -9}, 5, -1},
                      NearestCase{"no speed 0 record, wanted 0", {3, -3}, 0, -1},
                      NearestCase{"wanted above 127 is limited to 127", {127, 100}, 1000, 0},
                      NearestCase{"wanted below -128 is limited to -128", {-128, -100}, -100000, 0},
                      NearestCase{"INT_MIN is limited, not wrapped", {-128, 1}, INT_MIN, 0},
                      NearestCase{"INT_MAX is limited, not wrapped", {-1, 127}, INT_MAX, 1},
                      NearestCase{"256 does not alias speed 0", {0, 100}, 256, 1}));

// Reads past a payload give zero, so an empty record would pass for speed 0 if the search did not
// skip it. Wanted 0 must therefore find none, and wanted 4 must reach the record of speed 5.
TEST(NearestSpeed, EmptySpeedPayloadIsPassedOver) {
  StorePtr s = makeStore(cat({rec(16, ""), rec(16, "05 AA")}));
  kx::DescriptorRecord r = kx::findNearestRecord(s.get(), 16, 0);
  EXPECT_FALSE(r);
  r = kx::findNearestRecord(s.get(), 16, 4);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.payload().at(1), 0xAA);
  // 16 + 256 is 16 again when cut to a byte, so a hit here would mean that the tag had been
  // narrowed.
  EXPECT_FALSE(kx::findNearestRecord(s.get(), 16 + 256, 5));
}

// The settings come from the first record of tag 1, even behind another tag. Its bytes 0 and 2
// give the range and the mode; the flags lie past its three bytes and read as 0. Had the later
// record been used, the fields would show FF.
TEST(StoreSettings, FirstSettingsRecordCountsAndShortOnesReadAsZero) {
  StorePtr s = makeStore(cat({rec(3, "00"), rec(1, "10 00 20"), rec(1, "FF FF FF FF FF")}));
  EXPECT_EQ(s->settings.checksumRange, 0x10);
  EXPECT_EQ(s->settings.checksumMode, 0x20);
  EXPECT_EQ(s->settings.valueFlags, 0);
}

TEST(StoreSettings, StoreKeepsItsOwnCopy) {
  Bytes d = rec(3, "11 22");
  StorePtr s = makeStore(d);
  // Index 2 is the first payload byte, after the tag and the length. The change comes after the
  // store was made, so it must not be visible through the store.
  d[2] = 0x99;
  EXPECT_EQ(kx::findRecord(s.get(), 3, 0).payload().at(0), 0x11);
}

}  // namespace
