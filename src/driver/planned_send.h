// Sending through the frame plans. An instance with finished frames (an
// address set, memory for them) sends a fixed or copied frame as one copy
// and the callback, and a template frame from its masked template; these
// paths are inline, for kxdll_execute and kxdll_movePtz. Whatever they do
// not cover goes to the store's plans out of line: there a copied frame
// goes as the descriptor holds it without an address mask, and with one it
// gets mask and checksum from transmitFrame, as the encoders' frames do.
#ifndef KXDLL_DRIVER_PLANNED_SEND_H
#define KXDLL_DRIVER_PLANNED_SEND_H

#include <cstdint>
#include <cstring>

#include "descriptor/store.h"
#include "driver/instance_frames.h"
#include "encoding/command.h"
#include "encoding/plan_use.h"
#include "encoding/ptz.h"
#include "kxdll/kxdll.h"

namespace kx {

// What a planned send returns when the plans do not cover the call.
constexpr int kNotPlanned = -2;

// kxdll_execute and kxdll_movePtz through the store's plans, for an
// instance that may send and whose store has plans: 0 sent, -1 none, or
// kNotPlanned. Out of line.
int sendPlannedCommand(DriverInstance* instance, std::int32_t code, std::int32_t argument);
int sendPlannedMove(DriverInstance* instance, std::int32_t pan, std::int32_t tilt,
                    std::int32_t zoom);

// The pieces of them that the finished paths fall back on, out of line:
// the store's copied frame span, cut to capacity; parametrised command
// code 64 + parametrised from the instance's masked template if it has
// one, else from the store's.
int sendStoreSpan(DriverInstance* instance, std::uint32_t span, std::uint32_t capacity);
int sendParametrised(DriverInstance* instance, std::int32_t parametrised, std::int32_t argument);

namespace planned {

// Sends the finished frame at entry (its length byte, then its bytes) as
// one move of the longest finished frame: the pool's slack keeps it inside
// the block, and the host is handed only the frame's bytes.
KXDLL_FRAME_PATH int sendFinished(DriverInstance* instance, const std::uint8_t* entry) {
  std::uint8_t frame[kFinishedFrameLimit];
  std::memcpy(frame, entry + 1, kFinishedFrameLimit);
  instance->sendFrame(instance->context, frame, entry[0]);
  return 0;
}

KXDLL_FRAME_PATH int sendSpan(DriverInstance* instance, const InstanceFrames* f, std::uint32_t span,
                              std::uint32_t capacity) {
  static_assert(kFinishedFrameLimit <= kPtzFrameCapacity, "a finished frame is never cut");
  const std::uint16_t at = f->finishedAt[span];
  if (at != 0) return sendFinished(instance, f->pool + at - 1);
  return sendStoreSpan(instance, span, capacity);
}

// Copies a template of length bytes from tmpl: one move when it is short
// and in the pool (padded by its slack), else exactly its bytes.
inline void copyTemplate(std::uint8_t* frame, const std::uint8_t* tmpl, std::uint32_t length,
                         bool padded) {
  static_assert(kPaddedTemplate <= kFinishedPoolSlack, "the pool pads its templates");
  if (padded && length <= kPaddedTemplate)
    std::memcpy(frame, tmpl, kPaddedTemplate);
  else
    copyShort(frame, tmpl, length);
}

}  // namespace planned

// A short command's value step k placed into w; returns its bits for the
// checksum's update.
KXDLL_FRAME_PATH std::uint8_t placeShortStep(const ShortCommand& s, int k, std::uint32_t v,
                                             std::uint64_t& w) {
  const ShortStep step = s.steps[k];
  const std::uint64_t placed = static_cast<std::uint64_t>((v >> step.valueShift) & step.width)
                               << step.shift;
  w |= placed;
  return static_cast<std::uint8_t>(placed >> step.byteShift) & step.folded;
}

// A short command's frame, built in one word, and sent. The common
// command, one step and a sum updated, runs straight through: it takes its
// first step whatever stepCount says, as a command without steps has one
// that places nothing (the steps past stepCount are zero).
__attribute__((noinline)) inline int sendShortCommand(DriverInstance* instance,
                                                      const ShortCommand& s,
                                                      std::int32_t argument) {
  const std::uint32_t v = static_cast<std::uint32_t>(argument) - (s.oneBased ? 1u : 0u);
  std::uint64_t w;  // little-endian
  std::uint8_t acc = 0;
  const int count = s.stepCount;
  if (__builtin_expect(s.oneSum, 1)) {
    const ShortStep step = s.steps[0];
    const std::uint32_t bits = (v >> step.valueShift) & step.width;
    acc = static_cast<std::uint8_t>(bits << s.oneSub) & step.folded;
    w = s.word | static_cast<std::uint64_t>(bits) << s.oneShift;
  } else {
    std::uint64_t b = __builtin_bswap64(s.word);  // big-endian, for the steps
    if (s.form == kUpdateSum) {
      for (int k = 0; k < count; ++k)
        acc = static_cast<std::uint8_t>(acc + placeShortStep(s, k, v, b));
    } else {
      for (int k = 0; k < count; ++k) acc ^= placeShortStep(s, k, v, b);  // kUpdateXor's update
    }
    w = __builtin_bswap64(b);
    if (s.form >= kFoldSum)
      acc = foldWordValue(s.form == kFoldXor ? kChecksumXor : kChecksumSum, w & s.range);
  }
  const std::uint8_t out = static_cast<std::uint8_t>(((acc ^ s.flip) + s.add) & s.put);
  w = (w & s.keep) | static_cast<std::uint64_t>(out) << s.last;
  std::uint8_t frame[kWordFrame];
  storeLittleEndianWord(frame, w);
  instance->sendFrame(instance->context, frame, s.length);
  return 0;
}

// A parametrised command at place parametrised for an instance with
// finished frames: its short command when it has one, else the general
// path.
inline int sendFinishedParametrised(DriverInstance* instance, const InstanceFrames* f,
                                    std::int32_t parametrised, std::int32_t argument) {
  const std::uint32_t s = f->shortOf[parametrised];
  if (s == kNoShort) return sendParametrised(instance, parametrised, argument);
  return sendShortCommand(instance, shortAt(f, s), argument);
}

// A command the plans do not cover, through the encoders: 0 sent or -1.
// Out of line.
int sendThroughEncoders(DriverInstance* instance, std::int32_t code, std::int32_t argument);

// kxdll_execute for an instance with finished frames f when its direct
// entries do not answer: through the store's routes. Out of line.
int sendRoutedCommand(DriverInstance* instance, const InstanceFrames* f, std::int32_t code,
                      std::int32_t argument);

// The finished frame at entry, sent; out of line, so that the callers'
// ways to it are jumps.
__attribute__((noinline)) inline int sendFinishedFrame(DriverInstance* instance,
                                                       const std::uint8_t* entry) {
  return planned::sendFinished(instance, entry);
}

// A numbered command's direct entry d: the argument's finished frame,
// else past the frames the short command, else the routes.
KXDLL_FRAME_PATH int sendNumbered(DriverInstance* instance, const InstanceFrames* f,
                                  std::uint32_t d, std::int32_t code, std::int32_t argument) {
  const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
  if (k >= numberedCount(d)) {
    const std::uint32_t beyond = numberedBeyond(d);
    if (beyond == kNoShort) return sendRoutedCommand(instance, f, code, argument);
    return sendShortCommand(instance, shortAt(f, beyond), argument);
  }
  const std::uint16_t at = f->finishedAt[numberedFirst(d) + k];
  if (at == 0) return sendRoutedCommand(instance, f, code, argument);
  return sendFinishedFrame(instance, f->pool + at - 1);
}

// Speed command code's finished frame for the nearest speed to argument,
// else the routes.
KXDLL_FRAME_PATH int sendSpeed(DriverInstance* instance, const InstanceFrames* f,
                               std::uint32_t code, std::int32_t argument) {
  const std::uint32_t slot = (code - kFirstSpeedTag) & (kSpeedTagCount - 1);
  const std::int32_t speed = argument < -128 ? -128 : argument > 127 ? 127 : argument;
  const std::uint32_t i = f->nearest[slot][speed + 128];
  if (i != kNoIndexedRecord) {
    const std::uint16_t at = f->finishedAt[i + f->speedBase[slot]];
    if (at != 0) return sendFinishedFrame(instance, f->pool + at - 1);
  }
  return sendRoutedCommand(instance, f, static_cast<std::int32_t>(code), argument);
}

// kxdll_execute for an instance with finished frames f: its direct entry
// (see DirectKind) says, else the routes. Every way out is a jump.
KXDLL_FRAME_PATH int sendDirect(DriverInstance* instance, const InstanceFrames* f,
                                std::int32_t code, std::int32_t argument) {
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if (c >= static_cast<std::uint32_t>(kRoutedCodes))
    return sendRoutedCommand(instance, f, code, argument);
  const std::uint32_t d = f->direct[c];
  switch (d & kDirectKind) {
    case kDirectFinished: return sendFinishedFrame(instance, f->pool + (d & kDirectNumber) - 1);
    case kDirectNumbered: return sendNumbered(instance, f, d, code, argument);
    case kDirectParametrised:
      return sendShortCommand(instance, shortAt(f, d & kDirectNumber), argument);
    case kDirectSpeed: return sendSpeed(instance, f, c, argument);
    default: return sendRoutedCommand(instance, f, code, argument);
  }
}

// kxdll_movePtz for an instance with finished frames (f) that may send:
// 0 sent, -1 none, or kNotPlanned.
KXDLL_FRAME_PATH int sendFinishedMove(DriverInstance* instance, const InstanceFrames* f,
                                      std::int32_t pan, std::int32_t tilt, std::int32_t zoom) {
  const FramePlans& plans = *instance->store->plans;
  if (f->moveAt != 0 && templateMoveNow(plans.move, pan, tilt, zoom)) {
    if (plans.move.wordAxes) {
      const std::uint32_t n = plans.move.tmpl.frame.length;
      std::uint8_t frame[kWordFrame];
      storeLittleEndianWord(frame, wordMove(plans, f->moveWord, pan, tilt, zoom, n));
      instance->sendFrame(instance->context, frame, static_cast<std::int32_t>(n));
      return 0;
    }
    static_assert(kPaddedTemplate <= kPtzFrameCapacity, "a padded template's copy fits");
    std::uint8_t frame[kPtzFrameCapacity];
    const std::uint32_t n = buildTemplateMove(plans, f->pool + f->moveAt - 1, true, f->moveFold,
                                              pan, tilt, zoom, frame);
    if (n == 0) return -1;  // an empty frame is never sent
    instance->sendFrame(instance->context, frame, static_cast<std::int32_t>(n));
    return 0;
  }
  const Choice c = chooseMove(instance->store, pan, tilt, zoom);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return planned::sendSpan(instance, f, c.span, kPtzFrameCapacity);
    case PlanChoice::kTemplate: return sendPlannedMove(instance, pan, tilt, zoom);
    default: return kNotPlanned;
  }
}

}  // namespace kx

#endif
