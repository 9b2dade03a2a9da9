// kxdll_execute: one command code and argument become one frame for the
// host's line, through the frame plans where they cover it. The frame lives
// on this call's stack; nothing is allocated.
#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/planned_send.h"
#include "driver/transmit.h"
#include "encoding/command.h"
#include "kxdll/kxdll.h"

namespace {

// Calls the plans do not cover, out of line: the planned path stays small.
__attribute__((noinline)) int executeThroughEncoders(DriverInstance* instance, int code,
                                                     int argument) {
  std::uint8_t frame[kx::kCommandFrameCapacity];
  const std::int32_t n =
      kx::encodeCommand(instance->store, code, argument, frame, kx::kCommandFrameCapacity,
                        !kx::transmitWritesChecksum(instance));
  if (n <= 0) return -1;  // neither an unserved code nor an empty frame is sent
  kx::transmitFrame(instance, frame, n);
  return 0;
}

}  // namespace

extern "C" KXDLL_API int KXDLL_CALL kxdll_execute(DriverInstance* instance, int code,
                                                  int argument) {
  if (instance == nullptr || instance->sendFrame == nullptr) return -1;
  // Finished frames are there only with an address the field carries, for
  // a store with plans.
  const InstanceFrames* frames = instance->frames;
  if (frames != nullptr && instance->addressMaskLength != kx::kAddressRefused) {
    const int direct = kx::sendDirect(instance, frames, code, argument);
    if (direct != kx::kNotPlanned) return direct;
    // Each way out returns what it is handed, so the calls are jumps.
    const kx::Choice c = kx::chooseCommand(instance->store, code, argument);
    switch (c.kind) {
      case kx::PlanChoice::kNone: return -1;
      case kx::PlanChoice::kSpan:
        return kx::planned::sendSpan(instance, frames, c.span, kx::kCommandFrameCapacity);
      case kx::PlanChoice::kTemplate:
        return kx::sendFinishedParametrised(instance, frames, c.parametrised, argument);
      default: return executeThroughEncoders(instance, code, argument);
    }
  }
  if (!kx::instanceMaySend(instance)) return -1;
  if (instance->store != nullptr && instance->store->plans != nullptr) {
    const int planned = kx::sendPlannedCommand(instance, code, argument);
    if (planned != kx::kNotPlanned) return planned;
  }
  return executeThroughEncoders(instance, code, argument);
}
