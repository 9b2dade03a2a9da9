// The bounds of compiled frames: a descriptor with more copied frames than
// they hold leaves that command to the encoders and compiles the rest,
// frames past the pool are left to the encoders and still right, and the
// 64 KiB descriptors of the benchmark shape compile small.
#include <gtest/gtest.h>

#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/parameters.h"
#include "encoding/axis_record.h"
#include "encoding/compiled_frames.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"

using namespace kxtest;

namespace {

InstancePtr fromBytes(const Bytes& descriptor, int address) {
  DriverInstance* i =
      kx::createInstance(makeStore(descriptor).release(), "", 0, recordFrame, nullptr);
  kx::setDeviceAddress(i, address);
  return InstancePtr(i);
}

std::uint16_t kindOf(const CompiledFrames& f, int code) {
  return f.entry[code] & kx::kEntryKind;
}

std::vector<std::string> sent(DriverInstance* i, int code, int argument) {
  recorder().clear();
  kxdll_execute(i, code, argument);
  return recorder().frameHex();
}

TEST(CompiledFramesBound, TooManyCopiedFramesLeaveThatCommandToTheEncoders) {
  Bytes d = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"), rec(32, "FF 00 00 00 00 00 00"),
                 rec(70, "00 08 FF"), rec(102, "FF 00 00 07 00 00 00")});
  for (int k = 0; k < 600; ++k) {
    const Bytes r = rec(3, Bytes{0xFF, 0x00, static_cast<std::uint8_t>(k >> 8),
                                 static_cast<std::uint8_t>(k), 0x00, 0x00, 0x00});
    d.insert(d.end(), r.begin(), r.end());
  }
  InstancePtr i = fromBytes(d, 5);
  const CompiledFrames* f = kx::framesOf(i.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(kindOf(*f, 3), kx::kEntryEncoder);
  EXPECT_EQ(kindOf(*f, 32), kx::kEntryFrame);
  EXPECT_EQ(kindOf(*f, 102), kx::kEntryNumbered);
  // The encoder's frame, mask and checksum included.
  EXPECT_EQ(sent(i.get(), 3, 599), std::vector<std::string>{"FF 05 02 57 00 00 5E"});
  EXPECT_EQ(sent(i.get(), 32, 0), std::vector<std::string>{"FF 05 00 00 00 00 05"});
  EXPECT_EQ(sent(i.get(), 102, 9), std::vector<std::string>{"FF 05 00 07 00 09 15"});
}

TEST(CompiledFramesBound, FramesPastThePoolAreLeftToTheEncodersAndStillRight) {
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
    Bytes payload(33, static_cast<std::uint8_t>(k));
    payload[0] = static_cast<std::uint8_t>(k + 1);  // its speed
    const Bytes r = rec(16 + k % 16, payload);
    d.insert(d.end(), r.begin(), r.end());
  }
  InstancePtr i = fromBytes(d, 3);
  const CompiledFrames* f = kx::framesOf(i.get());
  ASSERT_NE(f, nullptr);
  EXPECT_LE(f->poolBytes, kx::kCompiledPoolLimit);
  int finished = 0, left = 0;
  for (int k = 0; k < 120; ++k) (f->frameAt[k] != 0 ? finished : left) += 1;
  EXPECT_GT(finished, 0);
  EXPECT_GT(left, 0);
  // A frame left to the encoders and a finished one, against the encoders.
  for (int code = 16; code < 32; ++code)
    for (int speed : {1, 40, 120}) {
      const std::vector<std::string> compiled = sent(i.get(), code, speed);
      kx::InstanceRecord* r = kx::recordOf(i.get());
      const CompiledFrames* frames = r->frames;
      r->frames = nullptr;
      EXPECT_EQ(compiled, sent(i.get(), code, speed)) << code << " " << speed;
      r->frames = frames;
    }
}

// The benchmark's descriptor shape: 64 KiB, the used records behind padding.
Bytes benchShaped() {
  Bytes used = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
                    rec(3, "FF 00 00 00 00 00 00"), rec(3, "FF 00 00 02 20 00 22")});
  for (int s = -60; s <= 60; s += 20) {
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
  while (out.size() + used.size() + 102 <= 65536) {
    const Bytes r = rec(200, Bytes(100, 0xA5));
    out.insert(out.end(), r.begin(), r.end());
  }
  out.insert(out.end(), used.begin(), used.end());
  return out;
}

TEST(CompiledFramesBound, BenchmarkShapedDescriptorCompilesSmall) {
  InstancePtr i = fromBytes(benchShaped(), 1);
  ASSERT_GT(i->store->size, 65000);
  ASSERT_NE(i->store->moves, nullptr);
  const CompiledFrames* f = kx::framesOf(i.get());
  ASSERT_NE(f, nullptr);
  std::printf("64 KiB descriptor: store moves %u B, compiled frames %u B\n", i->store->moves->bytes,
              f->bytes);
  EXPECT_LE(i->store->moves->bytes, 2048u);
  EXPECT_LE(f->bytes, 1536u);
  EXPECT_TRUE(f->move.compiled);
  EXPECT_EQ(f->move.wordForm, kx::kWordForms);  // a 32-bit host builds it byte by byte
  EXPECT_EQ(kindOf(*f, 70), kx::kEntryValue);
  EXPECT_EQ(f->values[f->entry[70] & kx::kEntryPayload].shortForm, kx::kWordForms);
}

}  // namespace
