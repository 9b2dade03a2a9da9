// Calls through a store's frame plans: which planned frame a command or a
// move takes, and the planned builders of template frames. Inline: these
// are the per-frame paths, and they read only the plans.
#ifndef KXDLL_ENCODING_PLAN_USE_H
#define KXDLL_ENCODING_PLAN_USE_H

#include <cstdint>
#include <cstring>

#include "descriptor/store.h"
#include "encoding/frame_plan.h"
#include "encoding/settings.h"

namespace kx {

enum class PlanChoice : std::uint8_t {
  kEncoder,   // not planned: the encoder makes the frame
  kNone,      // no frame for the call
  kSpan,      // the copied frame spans[span]
  kTemplate,  // a parametrised command's template, or the move template
};

struct Choice {
  PlanChoice kind;
  std::uint32_t span;
  std::int32_t parametrised;  // 0 to 15, for code 64 + parametrised
};

inline Choice choose(PlanChoice kind, std::uint32_t span = 0, std::int32_t parametrised = 0) {
  return Choice{kind, span, parametrised};
}

// The span of the record of tag the nearest-speed table gives for speed.
inline Choice nearestSpan(const DescriptorStore* store, const FramePlans& plans, std::int32_t tag,
                          std::int32_t speed) {
  const int g = spanGroupOf(tag);
  if (!plans.groupPlanned[g]) return choose(PlanChoice::kEncoder);
  const RecordIndex* index = store->index;
  const std::uint32_t* table = index->nearest[tag - kFirstSpeedTag];
  if (table == nullptr) return choose(PlanChoice::kNone);
  const std::int32_t s = speed < -128 ? -128 : speed > 127 ? 127 : speed;
  const std::uint32_t i = table[s + 128];
  if (i == kNoIndexedRecord) return choose(PlanChoice::kNone);
  return choose(PlanChoice::kSpan, plans.groupFirst[g] + (i - index->first[tag]));
}

// What encodeCommand would do for code and argument, in plan terms.
inline Choice chooseCommand(const DescriptorStore* store, std::int32_t code,
                            std::int32_t argument) {
  const FramePlans& plans = *store->plans;
  if (code < 0 || code > 255) return choose(PlanChoice::kEncoder);
  if (code == 3 || (code >= 101 && code <= 104)) {
    const int g = spanGroupOf(code);
    if (!plans.groupPlanned[g]) return choose(PlanChoice::kEncoder);
    const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
    if (k < plans.groupFirst[g + 1] - plans.groupFirst[g])
      return choose(PlanChoice::kSpan, plans.groupFirst[g] + k);
    if (code == 3) return choose(PlanChoice::kNone);
    // Beyond its records: parametrised command code - 32, whose template is
    // this command's first record.
    const std::int32_t p = code - 32 - kFirstParametrisedCode;
    if (!plans.parametrised[p].planned) return choose(PlanChoice::kEncoder);
    return choose(PlanChoice::kTemplate, 0, p);
  }
  switch (code & 0xF0) {
    case 0x10: return nearestSpan(store, plans, code, argument);
    case 0x20: {
      const int g = spanGroupOf(code);
      if (!plans.groupPlanned[g]) return choose(PlanChoice::kEncoder);
      if (plans.groupFirst[g + 1] == plans.groupFirst[g]) return choose(PlanChoice::kNone);
      return choose(PlanChoice::kSpan, plans.groupFirst[g]);
    }
    case 0x40: {
      const std::int32_t p = code - kFirstParametrisedCode;
      if (!plans.parametrised[p].planned) return choose(PlanChoice::kEncoder);
      return choose(PlanChoice::kTemplate, 0, p);
    }
    default: return choose(PlanChoice::kNone);
  }
}

inline bool tableSpeed(std::int32_t v) {
  return v >= kAxisTableLowest && v < kAxisTableLowest + kAxisTableSpeeds;
}

// What encodePtzFrame would do for the three speeds, in plan terms.
inline Choice chooseMove(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                         std::int32_t zoom) {
  const FramePlans& plans = *store->plans;
  const MovePlan& m = plans.move;
  // Without a zoom field, zoom alone moves by the speed records.
  if (m.hasTemplate && (m.hasZoomField || pan != 0 || tilt != 0)) {
    if (!m.planned || !tableSpeed(pan) || !tableSpeed(tilt) || !tableSpeed(zoom))
      return choose(PlanChoice::kEncoder);
    return choose(PlanChoice::kTemplate);
  }
  // Table mode: the axis of the largest magnitude, zoom winning its ties,
  // then pan.
  const std::int64_t p = pan < 0 ? -static_cast<std::int64_t>(pan) : pan;
  const std::int64_t t = tilt < 0 ? -static_cast<std::int64_t>(tilt) : tilt;
  const std::int64_t z = zoom < 0 ? -static_cast<std::int64_t>(zoom) : zoom;
  Choice c = choose(PlanChoice::kNone);
  if (z >= p && z >= t) c = nearestSpan(store, plans, 18, zoom);
  if (c.kind == PlanChoice::kNone)
    c = p >= t ? nearestSpan(store, plans, 16, pan) : nearestSpan(store, plans, 17, tilt);
  if (c.kind == PlanChoice::kNone && m.hasTemplate && pan == 0 && tilt == 0 && zoom == 0)
    return m.planned ? choose(PlanChoice::kTemplate) : choose(PlanChoice::kEncoder);
  return c;
}

inline void closePlannedChecksum(const ChecksumPlan& c, std::uint8_t fold, std::uint8_t* frame,
                                 std::uint32_t length) {
  if (c.kind != 0 && length >= 1) closeChecksum(c.mode, fold, frame[length - 1]);
}

// A parametrised frame from tmpl (the store's template, or an instance's
// with the address in it, whose checksum fold is fold); the checksum is
// written when close is set. Returns the length.
inline std::int32_t buildParametrised(const FramePlans& plans, const ParametrisedPlan& p,
                                      const std::uint8_t* tmpl, std::uint8_t fold,
                                      std::int32_t value, std::uint8_t* frame, bool close) {
  const std::uint32_t n = p.tmpl.frame.length;
  std::memcpy(frame, tmpl, n);
  const std::int32_t v =
      p.oneBased ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value) - 1u) : value;
  const std::uint32_t bits = plans.bcd ? bcdEncode(v) : static_cast<std::uint32_t>(v);
  placeValue(p.steps, p.stepCount, bits, frame, p.tmpl, plans.checksum.kind, fold);
  if (close) closePlannedChecksum(plans.checksum, fold, frame, n);
  return static_cast<std::int32_t>(n);
}

// A template-mode move from tmpl (as above); speeds lie in the axis tables.
inline std::int32_t buildMove(const FramePlans& plans, const std::uint8_t* tmpl, std::uint8_t fold,
                              std::int32_t pan, std::int32_t tilt, std::int32_t zoom,
                              std::uint8_t* frame, bool close) {
  const MovePlan& m = plans.move;
  const std::uint32_t n = m.tmpl.frame.length;
  std::memcpy(frame, tmpl, n);
  const std::int32_t speeds[3] = {pan, tilt, zoom};
  for (int a = 0; a < 3; ++a) {
    const AxisPlan& axis = m.axes[a];
    if (axis.count == 0) continue;
    const std::uint8_t* entry =
        axis.table + static_cast<std::uint32_t>(speeds[a] - kAxisTableLowest) * axis.count;
    for (int k = 0; k < axis.count; ++k)
      orFolded(frame, axis.at[k], entry[k], m.tmpl, plans.checksum.kind, fold);
  }
  if (close) closePlannedChecksum(plans.checksum, fold, frame, n);
  return static_cast<std::int32_t>(n);
}

}  // namespace kx

#endif
