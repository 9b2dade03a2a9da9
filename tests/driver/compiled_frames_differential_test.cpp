// The two frame producers, each on its own: on random descriptors every
// command class, boundary codes, extreme arguments and speeds, address
// changes (refused ones too) and tiny kx_encodePtz capacities, the compiled
// frames alone give what the encoders alone give. A mismatch names the
// producer, the descriptor's seed and the call.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/parameters.h"
#include "driver/random_command_descriptor.h"
#include "encoding/compiled_frames.h"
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
  for (const Bytes& f : o.frames) s += " [ " + toHex(f) + " ]";
  return s;
}

InstancePtr fromBytes(const Bytes& descriptor) {
  return InstancePtr(
      kx::createInstance(makeStore(descriptor).release(), "", 9, recordFrame, nullptr));
}

// The call through the entry point with the instance's compiled frames
// (and the store's move form) taken away: the encoders alone.
template <class Call>
Outcome throughEntryPoint(Call call) {
  recorder().clear();
  Outcome o{call(), {}};
  for (const SentFrame& f : recorder().frames) o.frames.push_back(f.bytes);
  return o;
}

template <class Call>
Outcome encodersAlone(DriverInstance* i, Call call) {
  const kx::EncodersOnly encoders(i);
  return throughEntryPoint(call);
}

// What a producer's result means at the entry point: the frame sent, or
// -1 for no frame. Not compiled: nullopt (the encoders make it).
bool asOutcome(std::int32_t n, const std::uint8_t* frame, Outcome& o) {
  if (n == kx::kNotCompiled) return false;
  o = n > 0 ? Outcome{0, {Bytes(frame, frame + n)}} : Outcome{-1, {}};
  return true;
}

const int kCodes[] = {INT_MIN, -1,  0,   2,   3,   15,  16,  17,  18,  19,  20,  31,
                      32,      33,  47,  48,  63,  64,  65,  69,  72,  79,  80,  96,
                      100,     101, 102, 103, 104, 105, 111, 255, 256, 272, 320, INT_MAX};
const int kArguments[] = {INT_MIN, -129, -128, -1, 0, 1, 2, 3, 127, 128, 255, 256, INT_MAX};
const int kSpeeds[] = {INT_MIN, -129, -128, -100, -33, -1, 0, 1, 50, 100, 127, 128, INT_MAX};
const int kAddresses[] = {1, 0, 5, 255, 256, 99999, -1, INT_MAX, 3};

// How often the compiled frames, not the encoders, made the frame, by
// form: a comparison in which the encoders made both proves nothing.
struct Coverage {
  int longUpdated = 0, longFolded = 0;  // long value commands by how their fold is had
  int copied = 0, speeds = 0, values = 0, shortValues = 0, moves = 0, wordMoves = 0, encodePtz = 0;
  // Value commands by the checksum they close with: none, the byte kept,
  // a sum written, an XOR written.
  int byChecksum[4] = {};
};
Coverage coverage;

int checksumKind(const kx::ChecksumPlan& c) {
  if (c.kind == kx::kChecksumNone) return 0;
  if (c.keepByte) return 1;
  return c.kind == kx::kChecksumSum ? 2 : 3;
}

void countCommand(const CompiledFrames& f, int code, int argument) {
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if (c >= static_cast<std::uint32_t>(kx::kCompiledCodes)) return;
  const std::uint16_t e = f.entry[c];
  const kx::ValueCommand* v = nullptr;
  if ((e & kx::kEntryKind) == kx::kEntryValue) v = &f.values[e & kx::kEntryPayload];
  if ((e & kx::kEntryKind) == kx::kEntryNumbered) {
    const kx::NumberedGroup& g = f.numbered[e & kx::kEntryPayload];
    const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
    if (k >= g.count && g.beyond != 0 && g.beyond != kx::kBeyondEncoder)
      v = &f.values[g.beyond - 1];
  }
  if (v == nullptr) {
    ++coverage.copied;
    coverage.speeds += (e & kx::kEntryKind) == kx::kEntrySpeed;
    return;
  }
  ++coverage.values;
  coverage.shortValues += v->shortForm;
  if (!v->shortForm) ++(v->updated ? coverage.longUpdated : coverage.longFolded);
  ++coverage.byChecksum[checksumKind(f.checksum)];
}

// One call through the entry point and through the compiled producer on
// its own, each against the encoders alone; counted when the compiled
// producer made it.
template <class Entry, class Produce, class Count>
void compareCall(DriverInstance* i, const std::string& call, Entry entry, Produce produce,
                 Count count) {
  const Outcome reference = encodersAlone(i, entry);
  const Outcome sent = throughEntryPoint(entry);
  ASSERT_EQ(sent, reference) << call << "\n entry point " << show(sent) << "\n encoders    "
                             << show(reference);
  const CompiledFrames* f = kx::framesOf(i);
  if (f == nullptr || !kx::instanceMaySend(i)) return;
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  Outcome compiled;
  if (!asOutcome(produce(*f, frame), frame, compiled)) return;
  count(*f);
  ASSERT_EQ(compiled, reference) << call << "\n compiled frames " << show(compiled)
                                 << "\n encoders        " << show(reference);
}

void compareCommand(DriverInstance* i, int code, int argument, const std::string& where) {
  compareCall(
      i, where + " kxdll_execute(" + std::to_string(code) + ", " + std::to_string(argument) + ")",
      [&] { return kxdll_execute(i, code, argument); },
      [&](const CompiledFrames& f, std::uint8_t* frame) {
        return kx::commandFrame(f, code, argument, frame);
      },
      [&](const CompiledFrames& f) { countCommand(f, code, argument); });
}

void compareMove(DriverInstance* i, int pan, int tilt, int zoom, const std::string& where) {
  compareCall(
      i,
      where + " kxdll_movePtz(" + std::to_string(pan) + ", " + std::to_string(tilt) + ", " +
          std::to_string(zoom) + ")",
      [&] { return kxdll_movePtz(i, pan, tilt, zoom); },
      [&](const CompiledFrames& f, std::uint8_t* frame) {
        return kx::moveFrame(f, pan, tilt, zoom, frame);
      },
      [&](const CompiledFrames& f) {
        if (!f.move.compiled || !kx::templateMoveNow(f.move, pan, tilt, zoom)) return;
        ++coverage.moves;
        coverage.wordMoves += f.move.wordForm;
      });
}

// kx_encodePtz: the store's move form against the encoders, at capacities
// that cut frames and refuse templates.
void compareEncodePtz(DriverInstance* i, int pan, int tilt, int zoom, const std::string& where) {
  for (int capacity : {-3, 0, 1, 3, 5, 7, 64, 200}) {
    auto call = [&] {
      unsigned char frame[200] = {};
      const int n = kx_encodePtz(i->store, pan, tilt, zoom, frame, capacity);
      if (n > 0) recordFrame(0, frame, n);
      return n;
    };
    const Outcome reference = encodersAlone(i, call);
    const Outcome formed = throughEntryPoint(call);
    coverage.encodePtz += formed.result > 0;
    ASSERT_EQ(formed, reference) << where << " kx_encodePtz(" << pan << ", " << tilt << ", " << zoom
                                 << ", capacity " << capacity << ")\n store move form "
                                 << show(formed) << "\n encoders " << show(reference);
  }
}

// Every comparison on one instance at its current address.
void compareAll(DriverInstance* i, std::mt19937& rng, const std::string& where) {
  for (int code : kCodes)
    for (int argument : kArguments) {
      compareCommand(i, code, argument, where);
      if (::testing::Test::HasFatalFailure()) return;
    }
  for (int k = 0; k < 60; ++k) {
    const int pan = kSpeeds[rng() % 13], tilt = kSpeeds[rng() % 13];
    const int zoom = k % 4 == 0 ? 0 : kSpeeds[rng() % 13];
    compareMove(i, pan, tilt, zoom, where);
    if (::testing::Test::HasFatalFailure()) return;
    compareEncodePtz(i, pan, tilt, zoom, where);
    if (::testing::Test::HasFatalFailure()) return;
  }
  compareMove(i, 0, 0, 0, where + " stop");
}

TEST(CompiledFrames, AgreeWithTheEncodersOnRandomDescriptors) {
  std::mt19937 rng(2501);
  int compiled = 0, masked = 0;
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    CommandDescriptorMaker maker(seed);
    InstancePtr i = fromBytes(maker.descriptor());
    ASSERT_NE(i, nullptr);
    compiled += kx::framesOf(i.get()) != nullptr;
    const std::string where = "seed " + std::to_string(seed);
    compareAll(i.get(), rng, where + " no address");
    if (HasFatalFailure()) return;
    for (int address : kAddresses) {
      kx::setDeviceAddress(i.get(), address);
      masked += i->addressMask != nullptr && kx::framesOf(i.get()) != nullptr;
      compareAll(i.get(), rng, where + " address " + std::to_string(address));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(compiled, 400);  // every instance got its frames
  EXPECT_GT(masked, 500);    // and many addresses theirs
  EXPECT_GT(coverage.copied, 100000);
  EXPECT_GT(coverage.speeds, 1000);
  EXPECT_GT(coverage.values, 30000);
  // A 32-bit host builds every frame byte by byte.
  if (kx::kWordForms) {
    EXPECT_GT(coverage.shortValues, 3000);
    EXPECT_GT(coverage.wordMoves, 2000);
  } else {
    EXPECT_EQ(coverage.shortValues, 0);
    EXPECT_EQ(coverage.wordMoves, 0);
  }
  EXPECT_GT(coverage.values - coverage.shortValues, 3000);
  EXPECT_GT(coverage.longUpdated, 300);
  EXPECT_GT(coverage.longFolded, 300);
  EXPECT_GT(coverage.moves, 20000);
  EXPECT_GT(coverage.moves - coverage.wordMoves, 2000);
  EXPECT_GT(coverage.encodePtz, 20000);
  for (int kind : coverage.byChecksum) EXPECT_GT(kind, 100);
  std::printf(
      "compiled: %d copied, %d parametrised (%d short; long: %d updated, %d folded), %d template "
      "moves (%d as words), %d "
      "kx_encodePtz frames; value commands closing with no checksum %d, the byte kept %d, a sum "
      "%d, an XOR %d\n",
      coverage.copied, coverage.values, coverage.shortValues, coverage.longUpdated,
      coverage.longFolded, coverage.moves, coverage.wordMoves, coverage.encodePtz,
      coverage.byChecksum[0], coverage.byChecksum[1], coverage.byChecksum[2],
      coverage.byChecksum[3]);
}

// An instance whose address mask was set by hand: its frames were compiled
// for another mask, so the encoders and transmitFrame make every frame.
TEST(CompiledFrames, HandSetMaskGoesToTheEncoders) {
  std::mt19937 rng(7);
  for (std::uint32_t seed = 500; seed < 560; ++seed) {
    CommandDescriptorMaker maker(seed);
    InstancePtr i = fromBytes(maker.descriptor());
    i->addressMask = static_cast<unsigned char*>(kx::allocate(3));
    i->addressMask[0] = 0x01;
    i->addressMask[1] = 0x80;
    i->addressMask[2] = 0x0F;
    i->addressMaskLength = 3;
    ASSERT_EQ(kx::framesOf(i.get()), nullptr);
    compareAll(i.get(), rng, "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// Stores and instances whose compiled frames could not get memory use the
// encoders, with the same frames as compiled ones of the same bytes.
TEST(CompiledFrames, WithoutMemoryForThemTheEncodersGiveTheSameFrames) {
  for (std::uint32_t seed = 600; seed < 640; ++seed) {
    CommandDescriptorMaker maker(seed);
    const Bytes d = maker.descriptor();
    InstancePtr compiled = fromBytes(d);
    // A store's allocations: the store, its data, the index, its moves;
    // then the instance and its address-free frames.
    for (std::uint64_t fail : {4, 6}) {
      kx::testing::failAllocation(fail);
      InstancePtr walking = fromBytes(d);
      kx::testing::failAllocation(0);
      ASSERT_NE(walking, nullptr);
      ASSERT_EQ(kx::framesOf(walking.get()), nullptr) << "failing allocation " << fail;
      for (int code : kCodes)
        for (int argument : kArguments) {
          recorder().clear();
          const int a = kxdll_execute(compiled.get(), code, argument);
          const std::vector<std::string> fa = recorder().frameHex();
          recorder().clear();
          const int b = kxdll_execute(walking.get(), code, argument);
          ASSERT_EQ(a, b) << "seed " << seed << " code " << code;
          ASSERT_EQ(fa, recorder().frameHex()) << "seed " << seed << " code " << code;
        }
    }
  }
}

}  // namespace
