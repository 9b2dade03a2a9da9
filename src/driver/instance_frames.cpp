// Finishing an instance's frames for its address: the masked templates
// first (every parametrised command and move pays for them), then short
// copied frames with mask and checksum, within the pool's bound.
#include "driver/instance_frames.h"

#include <cstring>

#include "encoding/plan_use.h"
#include "encoding/settings.h"

namespace kx {
namespace {

// Walks what goes into the pool, in order, calling put(kind, index, span)
// for each piece that fits; kind 0: parametrised template index, 1: the
// move template, 2: copied frame index. Returns the pool bytes used.
template <class Put>
std::size_t layOut(const FramePlans& plans, Put put) {
  std::size_t used = 0;
  auto take = [&](int kind, std::uint32_t index, const FrameSpan& span) {
    const std::size_t bytes = span.length + (kind == 2 ? 1 : 0);  // a length byte first
    if (span.length == 0 || bytes > kFinishedPoolLimit - used) return;
    put(kind, index, span, used);
    used += bytes;
  };
  for (int k = 0; k < plans.parametrisedCount; ++k) take(0, k, plans.parametrised[k].tmpl.frame);
  if (plans.move.planned) take(1, 0, plans.move.tmpl.frame);
  const std::uint32_t spans = plans.groupFirst[kSpanGroups];
  for (std::uint32_t i = 0; i < spans; ++i)
    if (plans.spans[i].length <= kFinishedFrameLimit) take(2, i, plans.spans[i]);
  return used;
}

// The codes the instance answers by itself: fixed commands with a
// finished frame, numbered commands, short parametrised commands.
void directCodes(const FramePlans& plans, InstanceFrames& f, const std::uint16_t* finishedAt) {
  static_assert(kFinishedPoolLimit + 1 <= kDirectNumber, "a pool offset fits a direct entry");
  int numbered = 0;
  for (std::int32_t code = 0; code < kRoutedCodes; ++code) {
    const CommandRoute& r = plans.routes[code];
    const std::uint32_t first = plans.groupFirst[r.group];
    switch (r.kind) {
      case Route::kFixed:
        if (finishedAt[first] != 0)
          f.direct[code] = static_cast<std::uint16_t>(kDirectFinished | finishedAt[first]);
        break;
      case Route::kNumbered:
      case Route::kNumberedThenTemplate:
      case Route::kNumberedThenEncoder: {
        NumberedFrames& n = f.numbered[numbered];
        n.first = static_cast<std::uint16_t>(first);
        n.count = static_cast<std::uint16_t>(plans.groupFirst[r.group + 1] - first);
        n.beyond = r.kind == Route::kNumberedThenTemplate && (f.shortParametrised >> r.place & 1u)
                       ? r.place
                       : kNoFrameByte;
        f.direct[code] = static_cast<std::uint16_t>(kDirectNumbered | numbered++);
        break;
      }
      case Route::kTemplate:
        if (f.shortParametrised >> r.place & 1u)
          f.direct[code] = static_cast<std::uint16_t>(kDirectParametrised | r.place);
        break;
      default: break;
    }
  }
}

std::size_t headBytes(std::uint32_t spans) {
  // The pool follows the offsets; both stay 2-byte aligned.
  return sizeof(InstanceFrames) + sizeof(std::uint16_t) * spans;
}

}  // namespace

std::size_t instanceFramesSize(const DescriptorStore* store) {
  if (store == nullptr || store->plans == nullptr) return 0;
  const FramePlans& plans = *store->plans;
  const std::size_t pool = layOut(plans, [](int, std::uint32_t, const FrameSpan&, std::size_t) {});
  return headBytes(plans.groupFirst[kSpanGroups]) + pool + kFinishedPoolSlack;
}

InstanceFrames* buildInstanceFrames(void* room, const DescriptorStore* store,
                                    const std::uint8_t* mask, std::int32_t maskLength) {
  const FramePlans& plans = *store->plans;
  const std::uint32_t spans = plans.groupFirst[kSpanGroups];
  std::uint8_t* bytes = static_cast<std::uint8_t*>(room);
  InstanceFrames* f = static_cast<InstanceFrames*>(room);
  std::memset(f, 0, sizeof(InstanceFrames));
  std::uint16_t* finishedAt = reinterpret_cast<std::uint16_t*>(bytes + sizeof(InstanceFrames));
  for (std::uint32_t i = 0; i < spans; ++i) finishedAt[i] = 0;
  std::uint8_t* pool = bytes + headBytes(spans);
  const ChecksumPlan& c = plans.checksum;
  const std::size_t used =
      layOut(plans, [&](int kind, std::uint32_t index, const FrameSpan& span, std::size_t at) {
        std::uint8_t* out = pool + at;
        const std::uint32_t n = span.length;
        const std::uint16_t offset = static_cast<std::uint16_t>(at + 1);
        if (kind == 2) *out++ = static_cast<std::uint8_t>(n);
        std::memcpy(out, store->data + span.offset, n);
        // The mask as transmitFrame ORs it: over the frame's first bytes.
        const std::uint32_t masked = maskLength < 0                               ? 0
                                     : static_cast<std::uint32_t>(maskLength) < n ? maskLength
                                                                                  : n;
        for (std::uint32_t i = 0; i < masked; ++i) out[i] |= mask[i];
        if (kind == 2) {
          const TemplatePlan range = templateRange(c, span);
          if (c.kind != 0)
            closeChecksum(c.mode, foldChecksum(c.kind, out, range.rangeFirst, range.rangeEnd),
                          out[n - 1]);
          finishedAt[index] = offset;
          return;
        }
        const TemplatePlan& t = kind == 0 ? plans.parametrised[index].tmpl : plans.move.tmpl;
        const std::uint8_t fold =
            c.kind != 0 ? foldChecksum(c.kind, out, t.rangeFirst, t.rangeEnd) : 0;
        if (kind == 0) {
          f->parametrisedAt[index] = offset;
          f->parametrisedFold[index] = fold;
          if (n <= kWordFrame && !plans.bcd && plans.parametrised[index].wordPlaced)
            f->shortParametrised = static_cast<std::uint16_t>(f->shortParametrised | 1u << index);
        } else {
          f->moveAt = offset;
          f->moveFold = fold;
          if (plans.move.wordAxes) f->moveWord = littleEndianWordOf(out, n);
        }
      });
  std::memset(pool + used, 0, kFinishedPoolSlack);
  directCodes(plans, *f, finishedAt);
  f->spanCount = spans;
  f->plans = &plans;
  f->finishedAt = finishedAt;
  f->pool = pool;
  return f;
}

}  // namespace kx
