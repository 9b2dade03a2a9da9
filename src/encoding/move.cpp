// The pan/tilt/zoom entry points: kxdll_movePtz sends one move through the
// instance's compiled frames, kx_encodePtz encodes one through the store's
// address-free move form; both through the encoders where those do not
// cover the move. A move's frame lives on the call's stack.
#include <cstring>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "driver/transmit.h"
#include "encoding/compiled_frames.h"
#include "encoding/ptz.h"
#include "kxdll/kxdll.h"

namespace {

// Moves the compiled frames do not cover, out of line.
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

// kx_encodePtz's move from the store's form: the template's when it makes
// the move now, else the speed record's through the record view, cut to
// capacity as the encoder cuts it. kNotCompiled for the encoder's moves.
__attribute__((noinline)) std::int32_t encodeFromStoreMoves(const DescriptorStore* store,
                                                            std::int32_t pan, std::int32_t tilt,
                                                            std::int32_t zoom, std::uint8_t* out,
                                                            std::int32_t capacity) {
  const kx::MoveForm& m = store->moves->form;
  const std::uint32_t room = capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0;
  const kx::ChecksumPlan& c = store->moves->checksum;
  kx::FrameRoom buffer;
  std::uint8_t* const frame = buffer.frame();
  std::int32_t n;
  if (m.compiled && kx::templateMoveNow(m, pan, tilt, zoom)) {
    n = kx::templateMove(m, c, pan, tilt, zoom, frame);
  } else {
    bool copied = false;
    n = kx::tableMove(m, c, pan, tilt, zoom, frame, [&](std::int32_t tag, std::int32_t speed) {
      const kx::DescriptorRecord r = kx::findNearestRecord(store, tag, speed);
      if (!r) return kx::kNoFrame;
      // An empty frame, or none left by the capacity: the encoder's result.
      const kx::ByteView bytes = r.payload().sub(1);
      if (bytes.empty() || room == 0) return kx::kNotCompiled;
      copied = true;
      return static_cast<std::int32_t>(bytes.copyTo(out, room));
    });
    if (copied) return n;  // in out already, cut to capacity
  }
  if (n <= 0) return n == kx::kNoFrame ? -1 : n;
  if (static_cast<std::uint32_t>(n) > room) return -1;  // a template frame is never cut
  kx::copyFrameBytes(out, frame, static_cast<std::uint32_t>(n));
  return n;
}

// Every move of an instance with compiled frames but the template's: the
// speed records' (or the template's full stop), else the encoders. Out of
// line, as the template's move is the common one.
__attribute__((noinline)) int sendOtherMove(DriverInstance* instance, const CompiledFrames& f,
                                            int pan, int tilt, int zoom) {
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  const std::int32_t n = kx::moveFrame(f, pan, tilt, zoom, frame);
  if (n > 0) {
    instance->sendFrame(instance->context, frame, n);
    return 0;
  }
  if (n == kx::kNoFrame) return -1;
  return moveThroughEncoders(instance, pan, tilt, zoom);
}

}  // namespace

extern "C" KXDLL_API int KXDLL_CALL kxdll_movePtz(DriverInstance* instance, int pan, int tilt,
                                                  int zoom) {
  if (!kx::instanceMaySend(instance)) return -1;
  const CompiledFrames* f = kx::framesOf(instance);
  if (f == nullptr) return moveThroughEncoders(instance, pan, tilt, zoom);
  const kx::MoveForm& m = f->move;
  if (!m.compiled || !kx::templateMoveNow(m, pan, tilt, zoom))
    return sendOtherMove(instance, *f, pan, tilt, zoom);
  kx::FrameRoom room;
  std::uint8_t* const frame = room.frame();
  instance->sendFrame(instance->context, frame,
                      kx::templateMove(m, f->checksum, pan, tilt, zoom, frame));
  return 0;
}

// C++ linkage on purpose: hosts link it under its decorated name.
KXDLL_API int KXDLL_CALL kx_encodePtz(void* store, int pan, int tilt, int zoom,
                                      unsigned char* frame, int capacity) {
  const DescriptorStore* s = static_cast<const DescriptorStore*>(store);
  if (s != nullptr && frame != nullptr && s->moves != nullptr) {
    // The common move: the template's, into a buffer that holds it.
    const kx::MoveForm& m = s->moves->form;
    if (m.compiled && kx::templateMoveNow(m, pan, tilt, zoom) && capacity >= m.length) {
      kx::FrameRoom buffer;
      kx::templateMove(m, s->moves->checksum, pan, tilt, zoom, buffer.frame());
      kx::copyFrameBytes(frame, buffer.frame(), m.length);
      return m.length;
    }
    const std::int32_t n = encodeFromStoreMoves(s, pan, tilt, zoom, frame, capacity);
    if (n != kx::kNotCompiled) return n;
  }
  return kx::encodePtzFrame(s, pan, tilt, zoom, frame, capacity);
}
