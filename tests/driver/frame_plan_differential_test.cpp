// Planned frames against the encoders: on random descriptors every command
// class, boundary codes, extreme arguments and speeds, address changes
// (refused ones too) and tiny kx_encodePtz capacities give the same frames
// and results with the plans as with the plan pointers cleared.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/instance_frames.h"
#include "driver/parameters.h"
#include "driver/random_command_descriptor.h"
#include "encoding/frame_plan.h"
#include "encoding/plan_use.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/host.h"

using namespace kxtest;

namespace {

struct Outcome {
  int result;
  std::vector<Bytes> frames;
  bool operator==(const Outcome& o) const { return result == o.result && frames == o.frames; }
};

std::string show(const Outcome& o) {
  std::string s = std::to_string(o.result) + ":";
  for (const Bytes& f : o.frames) {
    s += " [";
    for (std::uint8_t b : f) s += " " + std::to_string(b);
    s += " ]";
  }
  return s;
}

// An instance made by hand, as tools make one, owning its store.
InstancePtr handMade(const Bytes& descriptor) {
  return InstancePtr(
      kx::createInstance(makeStore(descriptor).release(), "", 9, recordFrame, nullptr));
}

// Runs call with the plans, then with the plan pointers cleared.
template <class Call>
std::pair<Outcome, Outcome> both(DriverInstance* i, Call call) {
  recorder().clear();
  Outcome planned{call(), {}};
  for (const SentFrame& f : recorder().frames) planned.frames.push_back(f.bytes);
  kx::FramePlans* plans = i->store->plans;
  InstanceFrames* frames = i->frames;
  i->store->plans = nullptr;
  i->frames = nullptr;
  recorder().clear();
  Outcome reference{call(), {}};
  for (const SentFrame& f : recorder().frames) reference.frames.push_back(f.bytes);
  i->store->plans = plans;
  i->frames = frames;
  return {planned, reference};
}

const int kCodes[] = {INT_MIN, -1,  0,   2,   3,   15,  16,  17,  18,  19,  20,  31,
                      32,      33,  47,  48,  63,  64,  65,  69,  72,  79,  80,  96,
                      100,     101, 102, 103, 104, 105, 111, 255, 256, 272, 320, INT_MAX};
const int kArguments[] = {INT_MIN, -129, -128, -1, 0, 1, 2, 3, 127, 128, 255, 256, INT_MAX};
const int kSpeeds[] = {INT_MIN, -129, -128, -100, -33, -1, 0, 1, 50, 100, 127, 128, INT_MAX};
const int kAddresses[] = {1, 0, 5, 255, 256, 99999, -1, INT_MAX, 3};

// How often the plans, not the encoders, made the frame: a comparison in
// which the encoders made both proves nothing.
// The short frames' word forms are counted apart: they are paths of
// their own.
struct Coverage {
  int spans = 0, templates = 0, moves = 0, wordTemplates = 0, wordMoves = 0;
  // Parametrised calls an instance answers from its short commands, by
  // the checksum's form (none, a byte kept, a byte written) and by how the
  // fold is had (kx::ShortFold).
  int shortCommands[3] = {};
  int shortFolds[4] = {};
  int directSpeeds = 0;  // speed commands the instance answers by itself
};
Coverage coverage;

void countDirect(const DriverInstance* i, int code, const kx::Choice& c) {
  const InstanceFrames* f = i->frames;
  if (f == nullptr || i->addressMaskLength == kx::kAddressRefused) return;
  if (code >= 16 && code <= 31 && (f->direct[code] & kx::kDirectKind) == kx::kDirectSpeed)
    ++coverage.directSpeeds;
  if (c.kind != kx::PlanChoice::kTemplate || f->shortOf[c.parametrised] == kx::kNoShort) return;
  const kx::ChecksumPlan& k = f->plans->checksum;
  ++coverage.shortCommands[k.kind == 0 ? 0 : k.keepByte ? 1 : 2];
  if (k.kind != 0 && !k.keepByte)
    ++coverage.shortFolds[kx::shortAt(f, f->shortOf[c.parametrised]).form];
}

void count(const DescriptorStore* s, const kx::Choice& c, bool move) {
  const kx::FramePlans* plans = s->plans;
  if (plans == nullptr) return;
  if (c.kind == kx::PlanChoice::kSpan) ++coverage.spans;
  if (c.kind != kx::PlanChoice::kTemplate) return;
  if (move) {
    ++coverage.moves;
    coverage.wordMoves += plans->move.wordAxes;
  } else {
    ++coverage.templates;
    coverage.wordTemplates += plans->parametrised[c.parametrised].wordPlaced;
  }
}

// Every comparison on one instance at its current address.
void compareAll(DriverInstance* i, std::mt19937& rng, const std::string& where) {
  for (int code : kCodes)
    for (int argument : kArguments) {
      const kx::Choice choice = kx::chooseCommand(i->store, code, argument);
      count(i->store, choice, false);
      countDirect(i, code, choice);
      auto r = both(i, [&] { return kxdll_execute(i, code, argument); });
      ASSERT_EQ(r.first, r.second)
          << where << " code " << code << " argument " << argument << "\n planned " << show(r.first)
          << "\n encoder " << show(r.second);
    }
  for (int k = 0; k < 60; ++k) {
    const int pan = kSpeeds[rng() % 13], tilt = kSpeeds[rng() % 13];
    const int zoom = k % 4 == 0 ? 0 : kSpeeds[rng() % 13];
    if (i->store->plans != nullptr)
      count(i->store, kx::chooseMove(i->store, pan, tilt, zoom), true);
    auto r = both(i, [&] { return kxdll_movePtz(i, pan, tilt, zoom); });
    ASSERT_EQ(r.first, r.second) << where << " move " << pan << " " << tilt << " " << zoom
                                 << "\n planned " << show(r.first) << "\n encoder "
                                 << show(r.second);
    for (int capacity : {-3, 0, 1, 3, 5, 7, 64, 200}) {
      auto e = both(i, [&] {
        unsigned char frame[200] = {};
        const int n = kx_encodePtz(i->store, pan, tilt, zoom, frame, capacity);
        if (n > 0) recordFrame(0, frame, n);
        return n;
      });
      ASSERT_EQ(e.first, e.second)
          << where << " encode " << pan << " " << tilt << " " << zoom << " capacity " << capacity;
    }
  }
  auto stop = both(i, [&] { return kxdll_movePtz(i, 0, 0, 0); });
  ASSERT_EQ(stop.first, stop.second) << where << " stop";
}

TEST(FramePlans, AgreeWithTheEncodersOnRandomDescriptors) {
  std::mt19937 rng(2501);
  int planned = 0, finished = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    CommandDescriptorMaker maker(seed);
    InstancePtr i = handMade(maker.descriptor());
    ASSERT_NE(i->store, nullptr);
    planned += i->store->plans != nullptr;
    const std::string where = "seed " + std::to_string(seed);
    compareAll(i.get(), rng, where + " no address");
    if (HasFatalFailure()) return;
    for (int address : kAddresses) {
      kx::setDeviceAddress(i.get(), address);
      finished += i->frames != nullptr;
      compareAll(i.get(), rng, where + " address " + std::to_string(address));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(planned, 400);   // every store got its plans
  EXPECT_GT(finished, 500);  // and many addresses their finished frames
  EXPECT_GT(coverage.spans, 100000);
  EXPECT_GT(coverage.templates, 30000);
  EXPECT_GT(coverage.moves, 20000);
  EXPECT_GT(coverage.wordTemplates, 3000);
  EXPECT_GT(coverage.wordMoves, 2000);
  for (int form : coverage.shortCommands) EXPECT_GT(form, 100);
  for (int form : coverage.shortFolds) EXPECT_GT(form, 30);
  EXPECT_GT(coverage.directSpeeds, 1000);
  std::printf(
      "planned: %d copied, %d parametrised (%d as words), %d moves (%d as words); short "
      "commands: %d without a checksum, %d keeping the byte, %d writing it (updated: %d sum, %d "
      "XOR; folded: %d sum, %d XOR); %d speed commands from the instance\n",
      coverage.spans, coverage.templates, coverage.wordTemplates, coverage.moves,
      coverage.wordMoves, coverage.shortCommands[0], coverage.shortCommands[1],
      coverage.shortCommands[2], coverage.shortFolds[0], coverage.shortFolds[1],
      coverage.shortFolds[2], coverage.shortFolds[3], coverage.directSpeeds);
}

// An instance whose address mask was set by hand has no finished frames:
// the store's plans and transmitFrame still give the encoders' frames.
TEST(FramePlans, HandSetMaskWithoutFinishedFramesAgrees) {
  std::mt19937 rng(7);
  for (std::uint32_t seed = 500; seed < 560; ++seed) {
    CommandDescriptorMaker maker(seed);
    InstancePtr i = handMade(maker.descriptor());
    i->addressMask = static_cast<unsigned char*>(kx::allocate(3));
    i->addressMask[0] = 0x01;
    i->addressMask[1] = 0x80;
    i->addressMask[2] = 0x0F;
    i->addressMaskLength = 3;
    compareAll(i.get(), rng, "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// Stores whose plans could not get memory walk as before, with the same
// frames as planned stores of the same bytes.
TEST(FramePlans, StoreWithoutPlansGivesThePlannedFrames) {
  for (std::uint32_t seed = 600; seed < 640; ++seed) {
    CommandDescriptorMaker maker(seed);
    const Bytes d = maker.descriptor();
    InstancePtr planned = handMade(d);
    // A store's allocations: the store, its data, the index, the plans.
    kx::testing::failAllocation(4);
    InstancePtr walking = handMade(d);
    kx::testing::failAllocation(0);
    ASSERT_EQ(walking->store->plans, nullptr);
    ASSERT_NE(planned->store->plans, nullptr);
    for (DriverInstance* i : {planned.get(), walking.get()}) kx::setDeviceAddress(i, 2);
    for (int code : kCodes)
      for (int argument : kArguments) {
        recorder().clear();
        const int a = kxdll_execute(planned.get(), code, argument);
        const std::vector<std::string> fa = recorder().frameHex();
        recorder().clear();
        const int b = kxdll_execute(walking.get(), code, argument);
        ASSERT_EQ(a, b) << "seed " << seed << " code " << code;
        ASSERT_EQ(fa, recorder().frameHex()) << "seed " << seed << " code " << code;
      }
  }
}

}  // namespace
