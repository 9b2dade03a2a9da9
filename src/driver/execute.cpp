// kxdll_execute: one command code and argument become one frame for the
// host's line, from the instance's compiled frames where they cover it,
// else from the encoders. The frame lives on this call's stack.
#include <cstdint>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/transmit.h"
#include "encoding/command.h"
#include "encoding/compiled_frames.h"
#include "kxdll/kxdll.h"

namespace {

// A command the compiled frames do not cover: the encoders, then the mask
// and checksum. Out of line: the compiled path stays small.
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

// A value command's frame, built and sent; out of line, one function for
// each form, so that no way saves more registers than it uses. On a 32-bit
// host, where every frame takes the long form, inline: the call and its
// saved registers cost more there than the registers kxdll_execute saves.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define KXDLL_VALUE_SENDER __attribute__((noinline))
#else
#define KXDLL_VALUE_SENDER inline __attribute__((always_inline))
#endif
// Form: shortValueFrame or longValueFrame.
template <std::int32_t (*Form)(const CompiledFrames&, const kx::ValueCommand&, std::uint32_t,
                               std::uint8_t*)>
int sendValue(DriverInstance* instance, const CompiledFrames& f, const kx::ValueCommand& v,
              int argument) {
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  instance->sendFrame(instance->context, frame, Form(f, v, kx::valueBits(f, v, argument), frame));
  return 0;
}

__attribute__((noinline)) int sendShortValue(DriverInstance* instance, const CompiledFrames& f,
                                             const kx::ValueCommand& v, int argument) {
  return sendValue<kx::shortValueFrame>(instance, f, v, argument);
}

KXDLL_VALUE_SENDER int sendLongValue(DriverInstance* instance, const CompiledFrames& f,
                                     const kx::ValueCommand& v, int argument) {
  return sendValue<kx::longValueFrame>(instance, f, v, argument);
}

}  // namespace

// The way a frame takes: this file, the compiled frames' producers
// (encoding/compiled_frames.h) and, for a value, how a frame is finished
// (encoding/frame_finish.h); or the encoders, out of line.
extern "C" KXDLL_API int KXDLL_CALL kxdll_execute(DriverInstance* instance, int code,
                                                  int argument) {
  // instanceMaySend and framesOf, read here in place.
  if (instance == nullptr || instance->sendFrame == nullptr ||
      instance->addressMaskLength == kx::kAddressRefused)
    return -1;
  const kx::InstanceRecord* record = reinterpret_cast<const kx::InstanceRecord*>(instance);
  const CompiledFrames* f = record->framesMask == instance->addressMask ? record->frames : nullptr;
  if (f != nullptr) {
    const kx::CommandSource source = kx::commandSource(*f, code, argument);
    if (source.finished != nullptr) {
      std::uint8_t frame[kx::kCommandFrameCapacity];
      instance->sendFrame(instance->context, frame, kx::copyFinished(source.finished, frame));
      return 0;
    }
    if (source.value != nullptr)
      return kx::shortValue(*source.value) ? sendShortValue(instance, *f, *source.value, argument)
                                           : sendLongValue(instance, *f, *source.value, argument);
    if (source.result == kx::kNoFrame) return -1;
  }
  return executeThroughEncoders(instance, code, argument);
}
