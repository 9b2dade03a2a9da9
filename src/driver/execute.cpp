// kxdll_execute: one command code and argument become one frame for the
// host's line, through the frame plans where they cover it. The frame lives
// on this call's stack; nothing is allocated.
#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/planned_send.h"
#include "kxdll/kxdll.h"

namespace {

// An instance without finished frames: through the store's plans when it
// has them, else the encoders. Out of line, so that the finished frames'
// ways stay jumps.
__attribute__((noinline)) int executeWithoutFrames(DriverInstance* instance, int code,
                                                   int argument) {
  if (!kx::instanceMaySend(instance)) return -1;
  if (instance->store != nullptr && instance->store->plans != nullptr) {
    const int planned = kx::sendPlannedCommand(instance, code, argument);
    if (planned != kx::kNotPlanned) return planned;
  }
  return kx::sendThroughEncoders(instance, code, argument);
}

}  // namespace

extern "C" KXDLL_API int KXDLL_CALL kxdll_execute(DriverInstance* instance, int code,
                                                  int argument) {
  if (instance == nullptr || instance->sendFrame == nullptr) return -1;
  // Finished frames are there only with an address the field carries, for
  // a store with plans.
  const InstanceFrames* frames = instance->frames;
  if (frames != nullptr && instance->addressMaskLength != kx::kAddressRefused)
    return kx::sendDirect(instance, frames, code, argument);
  return executeWithoutFrames(instance, code, argument);
}
