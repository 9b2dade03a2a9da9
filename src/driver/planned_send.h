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

// The parametrised plan at place parametrised from the instance's finished
// frames f, for a short template (f->shortParametrised has its bit): its
// masked template word, the value placed by word steps, the checksum.
__attribute__((noinline)) inline int sendShortParametrised(DriverInstance* instance,
                                                           const InstanceFrames* f,
                                                           std::int32_t parametrised,
                                                           std::int32_t argument) {
  const FramePlans& plans = *f->plans;
  const ParametrisedPlan& p = plans.parametrised[parametrised];
  const std::uint32_t n = p.tmpl.frame.length;
  const std::uint8_t* tmpl = f->pool + f->parametrisedAt[parametrised] - 1;
  std::uint8_t frame[kWordFrame];
  storeFrameWord(frame, placeWordValue(p, argument, loadFrameWord(tmpl)));
  const ChecksumPlan& c = plans.checksum;
  if (c.kind != 0) closeWord(c, p.tmpl, frame, n);
  instance->sendFrame(instance->context, frame, static_cast<std::int32_t>(n));
  return 0;
}

// The same for any planned parametrised command: the short path when it
// has one, else the general one.
inline int sendFinishedParametrised(DriverInstance* instance, const InstanceFrames* f,
                                    std::int32_t parametrised, std::int32_t argument) {
  if ((f->shortParametrised >> parametrised & 1u) == 0)
    return sendParametrised(instance, parametrised, argument);
  return sendShortParametrised(instance, f, parametrised, argument);
}

// kxdll_execute's answer from the instance's direct entries (see
// DirectKind): 0 sent, or kNotPlanned when the store's routes must say.
KXDLL_FRAME_PATH int sendDirect(DriverInstance* instance, const InstanceFrames* f,
                                std::int32_t code, std::int32_t argument) {
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if (c >= static_cast<std::uint32_t>(kRoutedCodes)) return kNotPlanned;
  const std::uint16_t d = f->direct[c];
  const std::uint32_t number = d & kDirectNumber;
  switch (d & ~kDirectNumber) {
    case kDirectFinished: return planned::sendFinished(instance, f->pool + number - 1);
    case kDirectNumbered: {
      const NumberedFrames& n = f->numbered[number];
      const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
      if (k < n.count) {
        const std::uint16_t at = f->finishedAt[n.first + k];
        if (at != 0) return planned::sendFinished(instance, f->pool + at - 1);
      } else if (n.beyond != kNoFrameByte) {
        return sendShortParametrised(instance, f, n.beyond, argument);
      }
      return kNotPlanned;
    }
    case kDirectParametrised: return sendShortParametrised(instance, f, number, argument);
    default: return kNotPlanned;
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
