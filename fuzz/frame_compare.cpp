// Each producer against the encoders, call by call: the frames each path
// sends are kept (at most a few per call) and compared byte for byte.
#include "frame_compare.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/parameters.h"
#include "encoding/compiled_frames.h"

namespace kxfuzz {
namespace {

struct Sent {
  int count;
  int length;
  unsigned char bytes[256];
};
Sent gSent;

void KXDLL_CALL keepFrame(std::uint32_t, unsigned char* frame, int length) {
  ++gSent.count;
  gSent.length = length;
  if (length > 0 && length <= 256)
    std::memcpy(gSent.bytes, frame, static_cast<std::size_t>(length));
}

struct Result {
  int value;
  Sent sent;
};

bool same(const Result& a, const Result& b) {
  if (a.value != b.value || a.sent.count != b.sent.count || a.sent.length != b.sent.length)
    return false;
  return a.sent.count == 0 || a.sent.length <= 0 ||
         std::memcmp(a.sent.bytes, b.sent.bytes, static_cast<std::size_t>(a.sent.length)) == 0;
}

[[noreturn]] void mismatch(const char* producer, const char* call, int a, int b, int c) {
  std::fprintf(stderr, "%s differs from the encoders: %s(%d, %d, %d)\n", producer, call, a, b, c);
  std::abort();
}

// The call with the instance's compiled frames and the store's move form
// taken away: the encoders alone.
template <class Call>
Result asCalled(Call call) {
  gSent = Sent{};
  return Result{call(), gSent};
}

template <class Call>
Result encodersAlone(DriverInstance* i, Call call) {
  const kx::EncodersOnly encoders(i);
  return asCalled(call);
}

// A compiled producer's frame as the entry point would send it; false when
// it leaves the call to the encoders.
bool produced(std::int32_t n, const std::uint8_t* frame, Result& out) {
  if (n == kx::kNotCompiled) return false;
  out = Result{n > 0 ? 0 : -1, Sent{}};
  if (n > 0) {
    out.sent.count = 1;
    out.sent.length = n;
    std::memcpy(out.sent.bytes, frame, static_cast<std::size_t>(n));
  }
  return true;
}

void compareCommand(DriverInstance* i, int code, int argument) {
  const Result reference = encodersAlone(i, [&] { return kxdll_execute(i, code, argument); });
  if (!same(asCalled([&] { return kxdll_execute(i, code, argument); }), reference))
    mismatch("kxdll_execute", "command", code, argument, 0);
  const CompiledFrames* f = kx::framesOf(i);
  if (f == nullptr || !kx::instanceMaySend(i)) return;
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  Result compiled;
  if (produced(kx::commandFrame(*f, code, argument, frame), frame, compiled) &&
      !same(compiled, reference))
    mismatch("the compiled frames", "command", code, argument, 0);
}

void compareMove(DriverInstance* i, int pan, int tilt, int zoom) {
  const Result reference = encodersAlone(i, [&] { return kxdll_movePtz(i, pan, tilt, zoom); });
  if (!same(asCalled([&] { return kxdll_movePtz(i, pan, tilt, zoom); }), reference))
    mismatch("kxdll_movePtz", "move", pan, tilt, zoom);
  const CompiledFrames* f = kx::framesOf(i);
  if (f == nullptr || !kx::instanceMaySend(i)) return;
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  Result compiled;
  if (produced(kx::moveFrame(*f, pan, tilt, zoom, frame), frame, compiled) &&
      !same(compiled, reference))
    mismatch("the compiled frames", "move", pan, tilt, zoom);
}

void compareEncodePtz(DriverInstance* i, int pan, int tilt, int zoom, int capacity) {
  auto call = [&] {
    unsigned char frame[72];
    const int n = kx_encodePtz(i->store, pan, tilt, zoom, frame, capacity);
    if (n > 0) keepFrame(0, frame, n);
    return n;
  };
  if (!same(asCalled(call), encodersAlone(i, call)))
    mismatch("the store's move form", "kx_encodePtz", pan, tilt, zoom);
}

const int kCodes[] = {INT_MIN, -1, 2,  3,  15, 16, 17, 18,  19,  20,  31,  32,  47,  48,
                      63,      64, 65, 69, 72, 79, 80, 101, 102, 103, 104, 105, 255, 272};
const int kArguments[] = {INT_MIN, -129, -1, 0, 1, 2, 127, 128, 255, 256, INT_MAX};
const int kSpeeds[] = {INT_MIN, -129, -128, -100, -1, 0, 1, 33, 100, 127, 128, INT_MAX};
const int kAddresses[] = {0, 1, 2, 31, 255, 256, 65535, -1, INT_MAX, INT_MIN};

}  // namespace

void compareProducers(DriverInstance* i, std::uint8_t (*steer)(void*), void* state) {
  if (i == nullptr || i->store == nullptr) return;
  SendFrameCallback send = i->sendFrame;
  i->sendFrame = keepFrame;
  for (int round = 0; round < 3; ++round) {
    for (int code : kCodes) {
      const int argument = kArguments[steer(state) % 11];
      compareCommand(i, code, argument);
    }
    for (int move = 0; move < 6; ++move) {
      const int pan = kSpeeds[steer(state) % 12];
      const int tilt = kSpeeds[steer(state) % 12];
      const int zoom = move == 0 ? 0 : kSpeeds[steer(state) % 12];
      compareMove(i, pan, tilt, zoom);
      compareEncodePtz(i, pan, tilt, zoom, static_cast<int>(steer(state) % 72) - 4);
    }
    compareMove(i, 0, 0, 0);
    const std::uint8_t a = steer(state);
    kx::setDeviceAddress(i, a % 2 ? a / 2 : kAddresses[a / 2 % 10]);
  }
  i->sendFrame = send;
}

}  // namespace kxfuzz
