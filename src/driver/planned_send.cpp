// The planned paths out of line: through the store's plans for instances
// without finished frames, and the pieces the finished paths fall back on
// (see driver/planned_send.h).
#include "driver/planned_send.h"

#include "driver/transmit.h"

namespace kx {
namespace {

// Sends a template frame of length bytes that put makes from tmpl (whose
// fold is fold): closed here and sent as it is when it needs no mask or
// has it already (masked), else masked and closed by transmitFrame.
template <class Put>
int sendTemplate(DriverInstance* instance, const TemplatePlan& t, const FoldedBytes& folded,
                 const std::uint8_t* tmpl, std::uint8_t fold, bool masked, Put put) {
  const std::uint32_t n = t.frame.length;
  if (n == 0) return -1;  // an empty frame is never sent
  static_assert(kCommandFrameCapacity <= kValueFrameRoom, "a template fits the value's room");
  std::uint8_t frame[kValueFrameRoom];
  planned::copyTemplate(frame, tmpl, n, masked);
  put(frame);
  const std::int32_t length = static_cast<std::int32_t>(n);
  if (instance->addressMask != nullptr && !masked) {
    transmitFrame(instance, frame, length);
    return 0;
  }
  closeTemplate(instance->store->plans->checksum, t, folded, fold, tmpl, frame, n);
  instance->sendFrame(instance->context, frame, length);
  return 0;
}

}  // namespace

int sendStoreSpan(DriverInstance* instance, std::uint32_t span, std::uint32_t capacity) {
  const DescriptorStore* store = instance->store;
  const FrameSpan& s = store->plans->spans[span];
  const std::uint32_t n = s.length < capacity ? s.length : capacity;
  if (n == 0) return -1;  // an empty frame is never sent
  std::uint8_t frame[kCommandFrameCapacity];
  std::memcpy(frame, store->data + s.offset, n);
  const std::int32_t length = static_cast<std::int32_t>(n);
  if (instance->addressMask != nullptr)
    transmitFrame(instance, frame, length);
  else
    instance->sendFrame(instance->context, frame, length);
  return 0;
}

int sendParametrised(DriverInstance* instance, std::int32_t parametrised, std::int32_t argument) {
  const DescriptorStore* store = instance->store;
  const FramePlans& plans = *store->plans;
  const ParametrisedPlan& p = plans.parametrised[parametrised];
  const InstanceFrames* f = instance->frames;
  auto put = [&](std::uint8_t* frame) { orValue(plans, p, argument, frame); };
  if (f != nullptr && f->parametrisedAt[parametrised] != 0)
    return sendTemplate(instance, p.tmpl, p.folded, f->pool + f->parametrisedAt[parametrised] - 1,
                        f->parametrisedFold[parametrised], true, put);
  return sendTemplate(instance, p.tmpl, p.folded, store->data + p.tmpl.frame.offset, p.tmpl.fold,
                      false, put);
}

int sendThroughEncoders(DriverInstance* instance, std::int32_t code, std::int32_t argument) {
  std::uint8_t frame[kCommandFrameCapacity];
  const std::int32_t n = encodeCommand(instance->store, code, argument, frame,
                                       kCommandFrameCapacity, !transmitWritesChecksum(instance));
  if (n <= 0) return -1;  // neither an unserved code nor an empty frame is sent
  transmitFrame(instance, frame, n);
  return 0;
}

int sendRoutedCommand(DriverInstance* instance, const InstanceFrames* f, std::int32_t code,
                      std::int32_t argument) {
  const Choice c = chooseCommand(instance->store, code, argument);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return planned::sendSpan(instance, f, c.span, kCommandFrameCapacity);
    case PlanChoice::kTemplate:
      return sendFinishedParametrised(instance, f, c.parametrised, argument);
    default: return sendThroughEncoders(instance, code, argument);
  }
}

int sendPlannedCommand(DriverInstance* instance, std::int32_t code, std::int32_t argument) {
  const Choice c = chooseCommand(instance->store, code, argument);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return sendStoreSpan(instance, c.span, kCommandFrameCapacity);
    case PlanChoice::kTemplate: return sendParametrised(instance, c.parametrised, argument);
    default: return kNotPlanned;
  }
}

int sendPlannedMove(DriverInstance* instance, std::int32_t pan, std::int32_t tilt,
                    std::int32_t zoom) {
  const DescriptorStore* store = instance->store;
  const Choice c = chooseMove(store, pan, tilt, zoom);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: return sendStoreSpan(instance, c.span, kPtzFrameCapacity);
    case PlanChoice::kTemplate: {
      const FramePlans& plans = *store->plans;
      const MovePlan& m = plans.move;
      const InstanceFrames* f = instance->frames;
      const bool masked = f != nullptr && f->moveAt != 0;
      const std::uint32_t n = moveTemplateLength(m);
      if (n == 0) return -1;  // an empty frame is never sent
      std::uint8_t frame[kPtzFrameCapacity];
      buildTemplateMove(plans, masked ? f->pool + f->moveAt - 1 : store->data + m.tmpl.frame.offset,
                        masked, masked ? f->moveFold : m.tmpl.fold, pan, tilt, zoom, frame);
      const std::int32_t length = static_cast<std::int32_t>(n);
      if (instance->addressMask != nullptr && !masked)
        transmitFrame(instance, frame, length);  // mask and checksum
      else
        instance->sendFrame(instance->context, frame, length);
      return 0;
    }
    default: return kNotPlanned;
  }
}

}  // namespace kx
