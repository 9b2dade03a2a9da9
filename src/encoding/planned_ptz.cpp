// kx_encodePtz's move through the store's plan: the frame it gives is the
// encoder's, checksum included, cut and refused by the same capacity rules.
#include "encoding/plan_use.h"
#include "encoding/ptz.h"

namespace kx {

namespace {

// Every move but the short template move in word form, out of line.
__attribute__((noinline)) std::int32_t encodeChosenPtz(const DescriptorStore* store,
                                                       std::int32_t pan, std::int32_t tilt,
                                                       std::int32_t zoom, std::uint8_t* frame,
                                                       std::int32_t capacity) {
  if (store == nullptr || frame == nullptr || store->plans == nullptr)
    return encodePtzFrame(store, pan, tilt, zoom, frame, capacity);
  const std::uint32_t room = capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0;
  const FramePlans& plans = *store->plans;
  const Choice c = chooseMove(store, pan, tilt, zoom);
  switch (c.kind) {
    case PlanChoice::kNone: return -1;
    case PlanChoice::kSpan: {
      const FrameSpan& s = plans.spans[c.span];
      const std::uint32_t n = s.length < room ? s.length : room;
      copyShort(frame, store->data + s.offset, n);
      return static_cast<std::int32_t>(n);
    }
    case PlanChoice::kTemplate: {
      const MovePlan& m = plans.move;
      const std::uint32_t n = moveTemplateLength(m);
      if (n > room) return -1;  // never cut
      const std::uint8_t* tmpl = store->data + m.tmpl.frame.offset;
      if (room >= kWordFrame)
        return static_cast<std::int32_t>(
            buildTemplateMove(plans, tmpl, false, m.tmpl.fold, pan, tilt, zoom, frame));
      // The checksum reads a word of the frame: a buffer shorter than that
      // gets the frame through one of the call's own.
      std::uint8_t own[kPtzFrameCapacity];
      buildTemplateMove(plans, tmpl, false, m.tmpl.fold, pan, tilt, zoom, own);
      copyShort(frame, own, n);
      return static_cast<std::int32_t>(n);
    }
    default: return encodePtzFrame(store, pan, tilt, zoom, frame, capacity);
  }
}

}  // namespace

std::int32_t encodePlannedPtz(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                              std::int32_t zoom, std::uint8_t* frame, std::int32_t capacity) {
  if (store != nullptr && frame != nullptr && store->plans != nullptr) {
    const FramePlans& plans = *store->plans;
    const MovePlan& m = plans.move;
    const std::uint32_t n = moveTemplateLength(m);
    if (templateMoveNow(m, pan, tilt, zoom) && capacity > 0 &&
        n <= static_cast<std::uint32_t>(capacity)) {
      if (m.wordAxes) {
        std::uint8_t word[kWordFrame];
        storeLittleEndianWord(word, wordMove(plans, m.word, pan, tilt, zoom, n));
        copyUpTo8(frame, word, n);
        return static_cast<std::int32_t>(n);
      }
    }
  }
  return encodeChosenPtz(store, pan, tilt, zoom, frame, capacity);
}

}  // namespace kx
