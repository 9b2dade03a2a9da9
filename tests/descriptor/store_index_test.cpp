// The store's record index against the linear walks it stands in for:
// thousands of random descriptors (fixed seed) with duplicate tags and
// speeds, both header forms, empty payloads and cut tails, and every
// search asked of both.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "descriptor/store.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"

using namespace kxtest;

namespace {

// Few tags, so that most descriptors repeat some; the speed tags of
// commands and moves among them, and one outside the speed tags.
const int kTags[] = {0, 1, 3, 16, 17, 18, 31, 32, 70, 255};
// Speed bytes crowded around a few values, so that exact hits, near ties
// and duplicates all occur; the extremes and 0 included.
const int kSpeeds[] = {-128, -127, -60, -41, -40, -39, -20, -1, 0, 1, 19, 20, 21, 40, 60, 126, 127};

struct RandomDescriptor {
  Bytes bytes;
};

RandomDescriptor randomDescriptor(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  RandomDescriptor d;
  const int count = pick(40);
  for (int i = 0; i < count; ++i) {
    const int tag = pick(8) == 0 ? pick(256) : kTags[pick(10)];
    Bytes payload;
    const int shape = pick(10);
    const std::size_t length = shape == 0 ? 0 : shape == 1 ? 130 + pick(40) : 1 + pick(12);
    for (std::size_t k = 0; k < length; ++k) payload.push_back(static_cast<std::uint8_t>(rng()));
    if (!payload.empty()) payload[0] = static_cast<std::uint8_t>(kSpeeds[pick(17)]);
    const Bytes r = pick(4) == 0 ? longRec(tag, payload) : rec(tag, payload);
    d.bytes.insert(d.bytes.end(), r.begin(), r.end());
  }
  switch (pick(6)) {
    case 0:  // a tail that ends inside a record's header or payload
      if (!d.bytes.empty()) d.bytes.resize(d.bytes.size() - 1 - pick(3) % d.bytes.size());
      break;
    case 1:  // a record that declares more than is there
      d.bytes.insert(d.bytes.end(), {static_cast<std::uint8_t>(kTags[pick(10)]), 0x20, 0x05});
      break;
    case 2:  // a long header whose length runs far past the end
      d.bytes.insert(d.bytes.end(), {16, 0xFF, 0xFF, 0xFF, 0x00});
      break;
    default: break;
  }
  return d;
}

// The same record: both none, or the same place and framing.
bool same(const kx::DescriptorRecord& a, const kx::DescriptorRecord& b) {
  return static_cast<bool>(a) == static_cast<bool>(b) && a.offset == b.offset &&
         a.headerSize == b.headerSize && a.payloadLength == b.payloadLength;
}

std::string describe(const kx::DescriptorRecord& r) {
  if (!r) return "none";
  return std::to_string(r.offset) + "/" + std::to_string(r.headerSize) + "/" +
         std::to_string(r.payloadLength);
}

TEST(StoreIndex, AgreesWithTheLinearSearchesOnRandomDescriptors) {
  std::mt19937 rng(20261222);
  const int nths[] = {INT_MIN, -5, -1, 0, 1, 2, 3, 5, 8, 39, INT_MAX};
  // Every speed byte that occurs, its neighbours (the near misses), and
  // speeds beyond a byte's range.
  std::vector<int> wantedSpeeds = {INT_MIN, -100000, -129, 128, 1000, INT_MAX};
  for (int speed : kSpeeds)
    for (int w : {speed - 1, speed, speed + 1}) wantedSpeeds.push_back(w);
  int found = 0, nearestFound = 0;
  for (int round = 0; round < 2000; ++round) {
    const RandomDescriptor d = randomDescriptor(rng);
    StorePtr s = makeStore(d.bytes);
    ASSERT_TRUE(s);
    ASSERT_NE(s->index, nullptr);
    auto where = [&] { return "descriptor " + std::to_string(round) + ": " + toHex(d.bytes); };
    for (int tag : {-1, 0, 1, 3, 16, 17, 18, 31, 32, 70, 200, 255, 256, 16 + 256}) {
      ASSERT_EQ(kx::countRecords(s.get(), tag), kx::countRecordsLinear(s.get(), tag))
          << where() << " tag " << tag;
      ASSERT_EQ(kx::hasRecord(s.get(), tag),
                static_cast<bool>(kx::findRecordLinear(s.get(), tag, 0)))
          << where() << " tag " << tag;
      for (int n : nths) {
        const kx::DescriptorRecord r = kx::findRecord(s.get(), tag, n);
        const kx::DescriptorRecord linear = kx::findRecordLinear(s.get(), tag, n);
        ASSERT_TRUE(same(r, linear)) << where() << " tag " << tag << " n " << n << ": "
                                     << describe(r) << " vs " << describe(linear);
        found += static_cast<bool>(r);
      }
      for (int w : wantedSpeeds) {
        const kx::DescriptorRecord r = kx::findNearestRecord(s.get(), tag, w);
        const kx::DescriptorRecord linear = kx::findNearestRecordLinear(s.get(), tag, w);
        ASSERT_TRUE(same(r, linear)) << where() << " tag " << tag << " wanted " << w << ": "
                                     << describe(r) << " vs " << describe(linear);
        nearestFound += static_cast<bool>(r);
      }
    }
  }
  // The descriptors are not all empty: the searches found plenty.
  EXPECT_GT(found, 10000);
  EXPECT_GT(nearestFound, 100000);
}

TEST(StoreIndex, StoreWithoutAnIndexGivesTheSameAnswers) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const RandomDescriptor d = randomDescriptor(rng);
    StorePtr indexed = makeStore(d.bytes);
    // The third allocation of a store is its index.
    kx::testing::failAllocation(3);
    StorePtr walking = makeStore(d.bytes);
    kx::testing::failAllocation(0);
    ASSERT_TRUE(walking);
    ASSERT_EQ(walking->index, nullptr);
    for (int tag : kTags) {
      EXPECT_EQ(kx::countRecords(walking.get(), tag), kx::countRecords(indexed.get(), tag));
      for (int n = -1; n < 4; ++n)
        EXPECT_TRUE(
            same(kx::findRecord(walking.get(), tag, n), kx::findRecord(indexed.get(), tag, n)));
      for (int w : kSpeeds)
        EXPECT_TRUE(same(kx::findNearestRecord(walking.get(), tag, w + 3),
                         kx::findNearestRecord(indexed.get(), tag, w + 3)));
    }
    EXPECT_EQ(walking->settings.checksumMode, indexed->settings.checksumMode);
  }
}

}  // namespace
