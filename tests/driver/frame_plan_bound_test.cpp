// The bounds of frame plans: a descriptor with more copied frames than a
// plan holds leaves that command to the encoder and plans the rest, the
// plan and the finished frames stay within their stated sizes, and the
// 64 KiB descriptors of the benchmark shape are planned small.
#include <gtest/gtest.h>

#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/instance_frames.h"
#include "driver/parameters.h"
#include "encoding/axis_record.h"
#include "encoding/frame_plan.h"
#include "encoding/plan_use.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"

using namespace kxtest;

namespace {

// The store is released into the instance, and the returned pointer owns the instance. The address
// is set before any frame is asked for, so frames that reach recordFrame already carry it.
InstancePtr handMade(const Bytes& descriptor, int address) {
  DriverInstance* i =
      kx::createInstance(makeStore(descriptor).release(), "", 0, recordFrame, nullptr);
  kx::setDeviceAddress(i, address);
  return InstancePtr(i);
}

// Clearing the recorder first means the returned hex strings belong to this call alone. The result
// of kxdll_execute is dropped, so a call that sends nothing shows up as an empty list.
std::vector<std::string> sent(DriverInstance* i, int code, int argument) {
  recorder().clear();
  kxdll_execute(i, code, argument);
  return recorder().frameHex();
}

TEST(FramePlanBound, TooManyCopiedFramesLeaveThatCommandToTheEncoder) {
  Bytes d = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"), rec(32, "FF 00 00 00 00 00 00"),
                 rec(70, "00 08 FF"), rec(102, "FF 00 00 07 00 00 00")});
  for (int k = 0; k < 600; ++k) {
    // The index is split over two bytes, high byte first, which keeps all 600 frames distinct: k =
    // 599 gives 02 57.
    const Bytes r = rec(3, Bytes{0xFF, 0x00, static_cast<std::uint8_t>(k >> 8),
                                 static_cast<std::uint8_t>(k), 0x00, 0x00, 0x00});
    d.insert(d.end(), r.begin(), r.end());
  }
  InstancePtr i = handMade(d, 5);
  const kx::FramePlans* plans = i->store->plans;
  // Fatal on null, since the checks below read through this pointer.
  ASSERT_NE(plans, nullptr);
  EXPECT_FALSE(plans->groupPlanned[kx::spanGroupOf(3)]);
  EXPECT_TRUE(plans->groupPlanned[kx::spanGroupOf(32)]);
  EXPECT_LE(plans->groupFirst[kx::kSpanGroups], kx::kMaxPlannedSpans);
  EXPECT_LE(plans->bytes, kx::kFramePlansLimit);
  EXPECT_LE(kx::instanceFramesSize(i->store), kx::kInstanceFramesLimit);
  // Arguments count the records from zero, so 599 asks for the last of the 600.
  EXPECT_EQ(kx::chooseCommand(i->store, 3, 599).kind, kx::PlanChoice::kEncoder);
  EXPECT_EQ(kx::chooseCommand(i->store, 32, 0).kind, kx::PlanChoice::kSpan);
  // The encoder's frame, mask and checksum included.
  EXPECT_EQ(sent(i.get(), 3, 599), std::vector<std::string>{"FF 05 02 57 00 00 5E"});
  // The closing byte is the sum of the bytes after the leading FF. Here only the address 05
  // contributes.
  EXPECT_EQ(sent(i.get(), 32, 0), std::vector<std::string>{"FF 05 00 00 00 00 05"});
  // The argument 9 lands in the sixth byte beside the record's own 07, and 05 + 07 + 09 gives 15
  // in hex.
  EXPECT_EQ(sent(i.get(), 102, 9), std::vector<std::string>{"FF 05 00 07 00 09 15"});
}

TEST(FramePlanBound, FramesPastThePoolAreNotFinishedAndStillRight) {
  // Sixteen speed records of 32 bytes and sixteen fixed ones: more than
  // the pool holds once the templates are in.
  Bytes d = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF")});
  for (int code = 64; code < 80; ++code) {
    const Bytes f = rec(code, "00 08 FF");
    const Bytes t = rec(code + 32, Bytes(128, static_cast<std::uint8_t>(code)));
    d.insert(d.end(), f.begin(), f.end());
    d.insert(d.end(), t.begin(), t.end());
  }
  for (int k = 0; k < 120; ++k) {
    // One speed byte, then a 32-byte frame filled with k. The records go round codes 16 to 31, so
    // one code's speeds lie 16 apart: code 16 has 1, 17, 33 and so on up to 113.
    Bytes payload(33, static_cast<std::uint8_t>(k));
    payload[0] = static_cast<std::uint8_t>(k + 1);  // its speed
    const Bytes r = rec(16 + k % 16, payload);
    d.insert(d.end(), r.begin(), r.end());
  }
  InstancePtr i = handMade(d, 3);
  ASSERT_NE(i->frames, nullptr);
  const InstanceFrames& f = *i->frames;
  int finished = 0;
  // An offset of zero marks a span that has no finished frame.
  for (std::uint32_t s = 0; s < f.spanCount; ++s) finished += f.finishedAt[s] != 0;
  // Both bounds matter: with all spans finished, or none, the loop below would exercise only one
  // of the two paths.
  EXPECT_GT(finished, 0);
  EXPECT_LT(finished, static_cast<int>(f.spanCount));
  EXPECT_LE(kx::instanceFramesSize(i->store), kx::kInstanceFramesLimit);
  // A frame left unfinished and a finished one, against the encoders.
  for (int code = 16; code < 32; ++code)
    for (int speed : {1, 40, 120}) {
      // Taken while both pointers are still set. Most codes have no record at exactly these
      // speeds: 1 is a record of code 16, 40 and 120 are records of code 23, so the other pairs
      // also test the choice of a record for an unlisted speed.
      const std::vector<std::string> planned = sent(i.get(), code, speed);
      InstanceFrames* frames = i->frames;
      kx::FramePlans* plans = i->store->plans;
      i->frames = nullptr;
      i->store->plans = nullptr;
      // EXPECT rather than ASSERT, because a mismatch must not return before the two pointers are
      // put back. Left null, they would make later rounds compare the encoders with themselves.
      EXPECT_EQ(planned, sent(i.get(), code, speed)) << code << " " << speed;
      i->frames = frames;
      i->store->plans = plans;
    }
}

// The benchmark's descriptor shape: 64 KiB, the used records behind padding.
Bytes benchShaped() {
  Bytes used = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
                    rec(3, "FF 00 00 00 00 00 00"), rec(3, "FF 00 00 02 20 00 22")});
  for (int s = -60; s <= 60; s += 20) {
    // The speed is stored as a two's complement byte, while the frame holds a sign-dependent byte
    // and the magnitude: -60 gives C4 as the key, then 04 and 3C in the frame. Zero takes the 02
    // branch.
    const Bytes r = rec(16, Bytes{static_cast<std::uint8_t>(s), 0xFF, 0x00, 0x00,
                                  static_cast<std::uint8_t>(s < 0 ? 4 : 2),
                                  static_cast<std::uint8_t>(s < 0 ? -s : s), 0x00, 0x00});
    used.insert(used.end(), r.begin(), r.end());
  }
  used = cat({used, rec(32, "FF 00 00 00 00 00 00"), rec(102, "FF 00 00 07 00 00 00"),
              rec(70, "00 08 FF"), rec(4, "FF 00 00 00 00 00 00"),
              rec(48, axis({0, 100, 0, 63}, 16, 24, "3F", "04", "", "02")),
              rec(49, axis({0, 100, 0, 63}, 8, 24, "3F", "10", "", "08"))});
  Bytes out = nameRec("Bench");
  // Room for the used records is reserved before each padding record is added, so the total stays
  // within 65536 bytes as long as one padding record takes no more than 102.
  while (out.size() + used.size() + 102 <= 65536) {
    const Bytes r = rec(200, Bytes(100, 0xA5));
    out.insert(out.end(), r.begin(), r.end());
  }
  out.insert(out.end(), used.begin(), used.end());
  return out;
}

TEST(FramePlanBound, BenchmarkShapedDescriptorIsPlannedSmall) {
  InstancePtr i = handMade(benchShaped(), 1);
  // Confirms that the padding is really there; otherwise the small sizes checked below would say
  // nothing about large descriptors.
  ASSERT_GT(i->store->size, 65000);
  ASSERT_NE(i->store->plans, nullptr);
  ASSERT_NE(i->frames, nullptr);
  const std::size_t perInstance = kx::instanceFramesSize(i->store);
  std::printf("64 KiB descriptor: plans %u B, per instance %zu B\n", i->store->plans->bytes,
              perInstance);
  EXPECT_LE(i->store->plans->bytes, 4096u);
  EXPECT_LE(perInstance, 1536u);
  // Small plans must still be useful ones: a move with two active axes and a parametrised command
  // are both answered from templates, not left to the encoder.
  EXPECT_EQ(kx::chooseMove(i->store, 50, -20, 0).kind, kx::PlanChoice::kTemplate);
  EXPECT_EQ(kx::chooseCommand(i->store, 102, 9).kind, kx::PlanChoice::kTemplate);
}

}  // namespace
