// kx_encodePtz's move through the store's plan: the frame it gives is the
// encoder's, checksum included, cut and refused by the same capacity rules.
#include <cstring>

#include "encoding/plan_use.h"
#include "encoding/ptz.h"

namespace kx {

std::int32_t encodePlannedPtz(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                              std::int32_t zoom, std::uint8_t* frame, std::int32_t capacity) {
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
      if (n > 0) std::memcpy(frame, store->data + s.offset, n);
      return static_cast<std::int32_t>(n);
    }
    case PlanChoice::kTemplate:
      if (plans.move.tmpl.frame.length > room) return -1;  // never cut
      return buildMove(plans, store->data + plans.move.tmpl.frame.offset, plans.move.tmpl.fold, pan,
                       tilt, zoom, frame, true);
    default: return encodePtzFrame(store, pan, tilt, zoom, frame, capacity);
  }
}

}  // namespace kx
