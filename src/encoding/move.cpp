// The pan/tilt/zoom entry points: kxdll_movePtz sends one move through the
// instance, kx_encodePtz encodes one for a bare store, both through the
// frame plans where they cover the move. A move's frame lives
// on the call's stack; nothing is allocated.
#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/planned_send.h"
#include "driver/transmit.h"
#include "encoding/ptz.h"
#include "kxdll/kxdll.h"

namespace {

// Moves the plans do not cover, out of line: the planned path stays small.
__attribute__((noinline)) int moveThroughEncoders(DriverInstance* instance, int pan, int tilt,
                                                  int zoom) {
  std::uint8_t frame[kx::kPtzFrameCapacity];
  const std::int32_t n =
      kx::encodePtzFrame(instance->store, pan, tilt, zoom, frame, kx::kPtzFrameCapacity,
                         !kx::transmitWritesChecksum(instance));
  if (n <= 0) return -1;  // an empty frame is never sent
  kx::transmitFrame(instance, frame, n);
  return 0;
}

}  // namespace

extern "C" KXDLL_API int KXDLL_CALL kxdll_movePtz(DriverInstance* instance, int pan, int tilt,
                                                  int zoom) {
  if (instance == nullptr || instance->sendFrame == nullptr) return -1;
  // Finished frames are there only with an address the field carries, for
  // a store with plans.
  const InstanceFrames* frames = instance->frames;
  int planned = kx::kNotPlanned;
  if (frames != nullptr && instance->addressMaskLength != kx::kAddressRefused)
    planned = kx::sendFinishedMove(instance, frames, pan, tilt, zoom);
  else if (!kx::instanceMaySend(instance))
    return -1;
  else if (instance->store != nullptr && instance->store->plans != nullptr)
    planned = kx::sendPlannedMove(instance, pan, tilt, zoom);
  if (planned != kx::kNotPlanned) return planned;
  return moveThroughEncoders(instance, pan, tilt, zoom);
}

// C++ linkage on purpose: hosts link it under its decorated name.
KXDLL_API int KXDLL_CALL kx_encodePtz(void* store, int pan, int tilt, int zoom,
                                      unsigned char* frame, int capacity) {
  return kx::encodePlannedPtz(static_cast<const DescriptorStore*>(store), pan, tilt, zoom, frame,
                              capacity);
}
