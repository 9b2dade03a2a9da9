// Plans against encoders, call by call: the frames each path sends are
// kept (at most a few per call) and compared byte for byte.
#include "plan_compare.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "descriptor/store.h"
#include "driver/parameters.h"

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

template <class Call>
void compare(DriverInstance* i, Call call) {
  gSent = Sent{};
  Result planned{call(), gSent};
  kx::FramePlans* plans = i->store->plans;
  InstanceFrames* frames = i->frames;
  i->store->plans = nullptr;
  i->frames = nullptr;
  gSent = Sent{};
  Result reference{call(), gSent};
  i->store->plans = plans;
  i->frames = frames;
  if (planned.value != reference.value || planned.sent.count != reference.sent.count ||
      planned.sent.length != reference.sent.length)
    std::abort();
  if (planned.sent.count > 0 && planned.sent.length > 0 &&
      std::memcmp(planned.sent.bytes, reference.sent.bytes,
                  static_cast<std::size_t>(planned.sent.length)) != 0)
    std::abort();
}

const int kCodes[] = {INT_MIN, -1, 2,  3,  15, 16, 17, 18,  19,  20,  31,  32,  47,  48,
                      63,      64, 65, 69, 72, 79, 80, 101, 102, 103, 104, 105, 255, 272};
const int kArguments[] = {INT_MIN, -129, -1, 0, 1, 2, 127, 128, 255, 256, INT_MAX};
const int kSpeeds[] = {INT_MIN, -129, -128, -100, -1, 0, 1, 33, 100, 127, 128, INT_MAX};
const int kAddresses[] = {0, 1, 2, 31, 255, 256, 65535, -1, INT_MAX, INT_MIN};

}  // namespace

void comparePlansWithEncoders(DriverInstance* i, std::uint8_t (*steer)(void*), void* state) {
  if (i == nullptr || i->store == nullptr) return;
  SendFrameCallback send = i->sendFrame;
  i->sendFrame = keepFrame;
  for (int round = 0; round < 3; ++round) {
    for (int code : kCodes) {
      const int argument = kArguments[steer(state) % 11];
      compare(i, [&] { return kxdll_execute(i, code, argument); });
    }
    for (int move = 0; move < 6; ++move) {
      const int pan = kSpeeds[steer(state) % 12];
      const int tilt = kSpeeds[steer(state) % 12];
      const int zoom = move == 0 ? 0 : kSpeeds[steer(state) % 12];
      compare(i, [&] { return kxdll_movePtz(i, pan, tilt, zoom); });
      const int capacity = static_cast<int>(steer(state) % 72) - 4;
      compare(i, [&] {
        unsigned char frame[72];
        const int n = kx_encodePtz(i->store, pan, tilt, zoom, frame, capacity);
        if (n > 0) keepFrame(0, frame, n);
        return n;
      });
    }
    compare(i, [&] { return kxdll_movePtz(i, 0, 0, 0); });
    const std::uint8_t a = steer(state);
    kx::setDeviceAddress(i, a % 2 ? a / 2 : kAddresses[a / 2 % 10]);
  }
  i->sendFrame = send;
}

}  // namespace kxfuzz
