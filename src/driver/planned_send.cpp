// Planned frames on their way out. Without an address mask a copied frame
// goes as the descriptor holds it; with one, an instance's finished frame
// goes as it is, and a frame without one gets mask and checksum from
// transmitFrame, as the encoders' frames do.
#include "driver/planned_send.h"

#include <cstring>

#include "descriptor/store.h"
#include "driver/instance_frames.h"
#include "driver/transmit.h"
#include "encoding/command.h"
#include "encoding/plan_use.h"
#include "encoding/ptz.h"

namespace kx {
namespace {

int sendSpan(DriverInstance* instance, std::uint32_t span, std::uint32_t capacity) {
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
    std::memcpy(frame, f->pool + f->finishedAt[span] - 1, n);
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
int sendTemplate(DriverInstance* instance, const TemplatePlan& t, std::uint16_t masked,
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

}  // namespace

int sendPlannedCommand(DriverInstance* instance, std::int32_t code, std::int32_t argument) {
  const Choice c = chooseCommand(instance->store, code, argument);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return sendSpan(instance, c.span, kCommandFrameCapacity);
    case PlanChoice::kTemplate: {
      const FramePlans& plans = *instance->store->plans;
      const ParametrisedPlan& p = plans.parametrised[c.parametrised];
      const InstanceFrames* f = instance->frames;
      return sendTemplate(
          instance, p.tmpl, f ? f->parametrisedAt[c.parametrised] : 0,
          f ? f->parametrisedFold[c.parametrised] : 0,
          [&](const std::uint8_t* tmpl, std::uint8_t fold, std::uint8_t* frame, bool close) {
            buildParametrised(plans, p, tmpl, fold, argument, frame, close);
          });
    }
    default: return kNotPlanned;
  }
}

int sendPlannedMove(DriverInstance* instance, std::int32_t pan, std::int32_t tilt,
                    std::int32_t zoom) {
  const Choice c = chooseMove(instance->store, pan, tilt, zoom);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return sendSpan(instance, c.span, kPtzFrameCapacity);
    case PlanChoice::kTemplate: {
      const FramePlans& plans = *instance->store->plans;
      const InstanceFrames* f = instance->frames;
      return sendTemplate(
          instance, plans.move.tmpl, f ? f->moveAt : 0, f ? f->moveFold : 0,
          [&](const std::uint8_t* tmpl, std::uint8_t fold, std::uint8_t* frame, bool close) {
            buildMove(plans, tmpl, fold, pan, tilt, zoom, frame, close);
          });
    }
    default: return kNotPlanned;
  }
}

}  // namespace kx
