// Sending through the frame plans: a command or a move whose frame the
// store's plans (and the instance's finished frames) cover goes out without
// the encoders; anything else is left to them. Without an address mask a
// copied frame goes as the descriptor holds it; with one, an instance's
// finished frame goes as it is, and a frame without one gets mask and
// checksum from transmitFrame, as the encoders' frames do. Inline: these
// are the per-frame paths of kxdll_execute and kxdll_movePtz.
#ifndef KXDLL_DRIVER_PLANNED_SEND_H
#define KXDLL_DRIVER_PLANNED_SEND_H

#include <cstdint>
#include <cstring>

#include "descriptor/store.h"
#include "driver/instance_frames.h"
#include "driver/transmit.h"
#include "encoding/command.h"
#include "encoding/plan_use.h"
#include "encoding/ptz.h"
#include "kxdll/kxdll.h"

namespace kx {

// What a planned send returns when the plans do not cover the call.
constexpr int kNotPlanned = -2;

// kxdll_execute and kxdll_movePtz through the plans, for an instance that
// may send and whose store has plans: 0 sent, -1 none, or kNotPlanned.
namespace planned {

inline int sendSpan(DriverInstance* instance, std::uint32_t span, std::uint32_t capacity) {
  const DescriptorStore* store = instance->store;
  const FrameSpan& s = store->plans->spans[span];
  const std::uint32_t n = s.length < capacity ? s.length : capacity;
  if (n == 0) return -1;  // an empty frame is never sent
  std::uint8_t frame[kCommandFrameCapacity];
  const InstanceFrames* f = instance->frames;
  const std::int32_t length = static_cast<std::int32_t>(n);
  if (instance->addressMask == nullptr) {
    std::memcpy(frame, store->data + s.offset, n);
  } else if (f != nullptr && span < f->spanCount && f->finishedAt[span] != 0) {
    static_assert(kFinishedFrameLimit <= kCommandFrameCapacity, "a finished frame fits");
    // One move of the longest finished frame: the pool's slack keeps it
    // inside the block, and the host is handed only length bytes.
    std::memcpy(frame, f->pool + f->finishedAt[span] - 1, kFinishedFrameLimit);
  } else {
    std::memcpy(frame, store->data + s.offset, n);
    transmitFrame(instance, frame, length);
    return 0;
  }
  instance->sendFrame(instance->context, frame, length);
  return 0;
}

// Sends a template frame that build makes from a template and its fold;
// masked (the instance's, or 0 for none) is its pool offset plus one.
template <class Build>
inline int sendTemplate(DriverInstance* instance, const TemplatePlan& t, std::uint16_t masked,
                        std::uint8_t maskedFold, Build build) {
  if (t.frame.length == 0) return -1;  // an empty frame is never sent
  std::uint8_t frame[kCommandFrameCapacity];
  const std::int32_t length = static_cast<std::int32_t>(t.frame.length);
  const std::uint8_t* storeBytes = instance->store->data + t.frame.offset;
  if (instance->addressMask == nullptr) {
    build(storeBytes, t.fold, frame, true);
  } else if (masked != 0) {
    build(instance->frames->pool + masked - 1, maskedFold, frame, true);
  } else {
    build(storeBytes, t.fold, frame, false);
    transmitFrame(instance, frame, length);
    return 0;
  }
  instance->sendFrame(instance->context, frame, length);
  return 0;
}

}  // namespace planned

// A parametrised command's frame, out of line: kept apart from the copied
// frames' path, whose few steps then need no saved registers.
int sendPlannedParametrised(DriverInstance* instance, std::int32_t parametrised,
                            std::int32_t argument);

inline int sendPlannedCommand(DriverInstance* instance, std::int32_t code, std::int32_t argument) {
  const Choice c = chooseCommand(instance->store, code, argument);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return planned::sendSpan(instance, c.span, kCommandFrameCapacity);
    case PlanChoice::kTemplate: return sendPlannedParametrised(instance, c.parametrised, argument);
    default: return kNotPlanned;
  }
}

inline int sendPlannedMove(DriverInstance* instance, std::int32_t pan, std::int32_t tilt,
                           std::int32_t zoom) {
  const Choice c = chooseMove(instance->store, pan, tilt, zoom);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return planned::sendSpan(instance, c.span, kPtzFrameCapacity);
    case PlanChoice::kTemplate: {
      const FramePlans& plans = *instance->store->plans;
      const InstanceFrames* f = instance->frames;
      return planned::sendTemplate(
          instance, plans.move.tmpl, f ? f->moveAt : 0, f ? f->moveFold : 0,
          [&](const std::uint8_t* tmpl, std::uint8_t fold, std::uint8_t* frame, bool close) {
            buildMove(plans, tmpl, fold, pan, tilt, zoom, frame, close);
          });
    }
    default: return kNotPlanned;
  }
}

}  // namespace kx

#endif
