// Calls through a store's frame plans: which planned frame a command or a
// move takes, and the planned builders of template frames. Inline: these
// are the per-frame paths, and they read only the plans.
#ifndef KXDLL_ENCODING_PLAN_USE_H
#define KXDLL_ENCODING_PLAN_USE_H

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "descriptor/store.h"
#include "encoding/frame_plan.h"
#include "encoding/ptz.h"
#include "encoding/settings.h"
#include "encoding/short_copy.h"

namespace kx {

// The per-frame helpers go into their callers whole: each call site is a
// fast path, and a call would cost as much as the work.
#define KXDLL_FRAME_PATH inline __attribute__((always_inline))

enum class PlanChoice : std::uint8_t {
  kEncoder,   // not planned: the encoder makes the frame
  kNone,      // no frame for the call
  kSpan,      // the copied frame spans[span]
  kTemplate,  // a parametrised command's template, or the move template
};

struct Choice {
  PlanChoice kind;
  std::uint32_t span;
  std::int32_t parametrised;  // the place of its plan in plans.parametrised
};

inline Choice choose(PlanChoice kind, std::uint32_t span = 0, std::int32_t parametrised = 0) {
  return Choice{kind, span, parametrised};
}

// The span of the record of tag the nearest-speed table gives for speed,
// in group g, which is planned.
inline Choice nearestPlannedSpan(const DescriptorStore* store, const FramePlans& plans, int g,
                                 std::int32_t tag, std::int32_t speed) {
  const RecordIndex* index = store->index;
  // tag is a speed tag; the mask keeps the index inside the table for the
  // compiler, which cannot know it.
  constexpr std::int32_t kSpeedTags = sizeof index->nearest / sizeof index->nearest[0];
  static_assert((kSpeedTags & (kSpeedTags - 1)) == 0, "the speed tags fill a power of two");
  const std::int32_t slot = (tag - kFirstSpeedTag) & (kSpeedTags - 1);
  const std::uint32_t* table = index->nearest[slot];
  if (table == nullptr) return choose(PlanChoice::kNone);
  const std::int32_t s = speed < -128 ? -128 : speed > 127 ? 127 : speed;
  const std::uint32_t i = table[s + 128];
  if (i == kNoIndexedRecord) return choose(PlanChoice::kNone);
  return choose(PlanChoice::kSpan, plans.groupFirst[g] + (i - index->first[kFirstSpeedTag + slot]));
}

inline Choice nearestSpan(const DescriptorStore* store, const FramePlans& plans, std::int32_t tag,
                          std::int32_t speed) {
  const int g = spanGroupOf(tag);
  if (!plans.groupPlanned[g]) return choose(PlanChoice::kEncoder);
  return nearestPlannedSpan(store, plans, g, tag, speed);
}

// What encodeCommand would do for code and argument, in plan terms.
inline Choice chooseCommand(const DescriptorStore* store, std::int32_t code,
                            std::int32_t argument) {
  const FramePlans& plans = *store->plans;
  const std::uint32_t c = static_cast<std::uint32_t>(code);
  if (c >= static_cast<std::uint32_t>(kRoutedCodes))
    return choose(c <= 255 ? PlanChoice::kNone : PlanChoice::kEncoder);
  const CommandRoute r = plans.routes[c];
  switch (r.kind) {
    case Route::kFixed: return choose(PlanChoice::kSpan, plans.groupFirst[r.group]);
    case Route::kNumbered:
    case Route::kNumberedThenTemplate:
    case Route::kNumberedThenEncoder: {
      const std::uint32_t first = plans.groupFirst[r.group];
      const std::uint32_t k = argument < 0 ? 0 : static_cast<std::uint32_t>(argument);
      if (k < plans.groupFirst[r.group + 1] - first) return choose(PlanChoice::kSpan, first + k);
      // Beyond its records: parametrised command code - 32, whose template
      // is this command's first record.
      if (r.kind == Route::kNumberedThenTemplate) return choose(PlanChoice::kTemplate, 0, r.place);
      return choose(r.kind == Route::kNumbered ? PlanChoice::kNone : PlanChoice::kEncoder);
    }
    case Route::kSpeed: return nearestPlannedSpan(store, plans, r.group, code, argument);
    case Route::kTemplate: return choose(PlanChoice::kTemplate, 0, r.place);
    case Route::kEncoder: return choose(PlanChoice::kEncoder);
    case Route::kNone: return choose(PlanChoice::kNone);
  }
  __builtin_unreachable();  // routes are built with one of the kinds above
}

// True when all three speeds lie in the axis tables.
inline bool tableSpeeds(std::int32_t pan, std::int32_t tilt, std::int32_t zoom) {
  const std::uint32_t lowest = static_cast<std::uint32_t>(-kAxisTableLowest);
  const std::uint32_t spread = (static_cast<std::uint32_t>(pan) + lowest) |
                               (static_cast<std::uint32_t>(tilt) + lowest) |
                               (static_cast<std::uint32_t>(zoom) + lowest);
  return spread < static_cast<std::uint32_t>(kAxisTableSpeeds);
}

// What encodePtzFrame would do for the three speeds, in plan terms.
inline Choice chooseMove(const DescriptorStore* store, std::int32_t pan, std::int32_t tilt,
                         std::int32_t zoom) {
  const FramePlans& plans = *store->plans;
  const MovePlan& m = plans.move;
  // Without a zoom field, zoom alone moves by the speed records.
  if (m.hasTemplate && (m.hasZoomField || pan != 0 || tilt != 0)) {
    if (!m.planned || !tableSpeeds(pan, tilt, zoom)) return choose(PlanChoice::kEncoder);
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

// The value a parametrised command's argument stands for.
KXDLL_FRAME_PATH std::int32_t valueOf(const ParametrisedPlan& p, std::int32_t argument) {
  return p.oneBased ? static_cast<std::int32_t>(static_cast<std::uint32_t>(argument) - 1u)
                    : argument;
}

// A frame that value steps are ORed into has room for every frame
// position a step can name: a step's missing byte (kNoFrameByte) then
// lands on room past the frame that nobody reads, with no test.
constexpr std::uint32_t kValueFrameRoom = 256;
static_assert(kNoFrameByte < kValueFrameRoom, "a missing byte lands inside the room");

// The value's bits placed by the steps, into a frame of kValueFrameRoom.
KXDLL_FRAME_PATH void orValueBits(const ParametrisedPlan& p, std::uint32_t bits,
                                  std::uint8_t* __restrict frame) {
  const ValueStep* steps = p.steps;
  const int count = p.stepCount;
  for (int k = 0; k < count; ++k) {
    const ValueStep s = steps[k];
    const std::uint32_t wide = ((bits >> s.valueShift) & s.width) << s.shift;
    frame[s.low] |= static_cast<std::uint8_t>(wide);
    frame[s.high] |= static_cast<std::uint8_t>(wide >> 8);
  }
}

// A parametrised command's value ORed into frame, a copy of its template.
inline void orValue(const FramePlans& plans, const ParametrisedPlan& p, std::int32_t argument,
                    std::uint8_t* __restrict frame) {
  const std::int32_t v = valueOf(p, argument);
  orValueBits(p, plans.bcd ? bcdEncode(v) : static_cast<std::uint32_t>(v), frame);
}

// A move's axes ORed into frame, a copy of the move template; the speeds
// lie in the axis tables.
KXDLL_FRAME_PATH void orMove(const MovePlan& m, std::int32_t pan, std::int32_t tilt,
                             std::int32_t zoom, std::uint8_t* __restrict frame) {
  const std::int32_t speeds[3] = {pan, tilt, zoom};
  for (int a = 0; a < 3; ++a) {
    const AxisPlan& axis = m.axes[a];
    const std::uint8_t* entry =
        axis.table + static_cast<std::uint32_t>(speeds[a] - kAxisTableLowest) * axis.count;
    for (int k = 0; k < axis.count; ++k) frame[axis.at[k]] |= entry[k];
  }
}

// A frame's first kWordFrame bytes as one big-endian word, and back.
KXDLL_FRAME_PATH std::uint64_t loadFrameWord(const std::uint8_t* frame) {
  std::uint64_t w;
  std::memcpy(&w, frame, sizeof w);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

KXDLL_FRAME_PATH void storeFrameWord(std::uint8_t* frame, std::uint64_t w) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  std::memcpy(frame, &w, sizeof w);
}

// The fold of word's bytes, a frame's first kWordFrame bytes already
// kept to the checksum range.
KXDLL_FRAME_PATH std::uint8_t foldWordValue(std::uint8_t kind, std::uint64_t w) {
  if (__builtin_expect(kind == kChecksumXor, 0)) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    return static_cast<std::uint8_t>(w);
  }
#if defined(__SSE2__)
  // The sum of the bytes' distances from zero: their sum.
  const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(w));
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
#else
  // Byte pairs into 16-bit lanes (none carries into the next), then the
  // four lanes summed by one multiplication into the top lane.
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  w = (w & kLanes) + ((w >> 8) & kLanes);
  return static_cast<std::uint8_t>((w * 0x0001000100010001ull) >> 48);
#endif
}

// A frame's first kWordFrame bytes as one little-endian word (frame byte
// k in bits 8k to 8k + 7), and back.
KXDLL_FRAME_PATH std::uint64_t loadLittleEndianWord(const std::uint8_t* frame) {
  std::uint64_t w;
  std::memcpy(&w, frame, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

KXDLL_FRAME_PATH void storeLittleEndianWord(std::uint8_t* frame, std::uint64_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  std::memcpy(frame, &w, sizeof w);
}

// The checksum byte that closes a frame: the fold acc in the checksum's
// form, or the byte there kept, bit 7 cleared when the form asks.
KXDLL_FRAME_PATH std::uint8_t closedByte(const ChecksumPlan& c, std::uint8_t acc,
                                         std::uint8_t there) {
  return static_cast<std::uint8_t>((c.keepByte ? there : (acc ^ c.flip) + c.add) & c.keepBits);
}

// The checksum of a template frame of 1 to kWordFrame bytes (length),
// folded from one word of frame; c has a checksum.
KXDLL_FRAME_PATH void closeWord(const ChecksumPlan& c, const TemplatePlan& t,
                                std::uint8_t* __restrict frame, std::uint32_t length) {
  const std::uint8_t acc = foldWordValue(c.kind, loadLittleEndianWord(frame) & t.rangeWord);
  frame[length - 1] = closedByte(c, acc, frame[length - 1]);
}

// The checksum of a template frame of length bytes, made from tmpl by
// ORing bits in: a short frame's range folded from one word (frame has at
// least kWordFrame bytes of room), a longer one's from tmpl's fold over
// the range (fold), brought up to date from the folded bytes where frame
// now differs from tmpl (a call changes no other byte of the range).
KXDLL_FRAME_PATH void closeTemplate(const ChecksumPlan& c, const TemplatePlan& t,
                                    const FoldedBytes& folded, std::uint8_t fold,
                                    const std::uint8_t* tmpl, std::uint8_t* __restrict frame,
                                    std::uint32_t length) {
  if (c.kind == 0 || length == 0) return;
  if (length <= kWordFrame) {
    closeWord(c, t, frame, length);
    return;
  }
  std::uint8_t acc = fold;
  const std::uint8_t* at = folded.at;
  const int count = folded.count;
  if (c.kind == kChecksumXor) {
    for (int k = 0; k < count; ++k)
      acc = static_cast<std::uint8_t>(acc ^ frame[at[k]] ^ tmpl[at[k]]);
  } else {
    for (int k = 0; k < count; ++k)
      acc = static_cast<std::uint8_t>(acc + frame[at[k]] - tmpl[at[k]]);
  }
  frame[length - 1] = closedByte(c, acc, frame[length - 1]);
}

// The move template's length. A move template is planned only within a
// move's frame; the bound also tells the copies so.
KXDLL_FRAME_PATH std::uint32_t moveTemplateLength(const MovePlan& m) {
  const std::uint32_t n = m.tmpl.frame.length;
  return n <= kPtzFrameCapacity ? n : kPtzFrameCapacity;
}

// A word-form move (MovePlan::wordAxes): the axes ORed into the template
// word w (little-endian, frame byte k in bits 8k to 8k + 7), then the
// checksum of its n bytes written in.
KXDLL_FRAME_PATH std::uint64_t wordMove(const FramePlans& plans, std::uint64_t w, std::int32_t pan,
                                        std::int32_t tilt, std::int32_t zoom, std::uint32_t n) {
  const MovePlan& m = plans.move;
  const std::int32_t speeds[3] = {pan, tilt, zoom};
  for (int a = 0; a < 3; ++a) {
    const AxisPlan& axis = m.axes[a];
    if (axis.count == 0) continue;
    std::uint32_t e;
    std::memcpy(&e,
                axis.table + static_cast<std::uint32_t>(speeds[a] - kAxisTableLowest) * axis.count,
                sizeof e);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    e = __builtin_bswap32(e);
#endif
    w |= static_cast<std::uint64_t>(e & axis.wordMask) << axis.wordShift;
  }
  const ChecksumPlan& c = plans.checksum;
  if (c.kind == 0) return w;
  const std::uint8_t acc = foldWordValue(c.kind, w & m.tmpl.rangeWord);
  const unsigned last = 8 * (n - 1);
  const std::uint8_t out = closedByte(c, acc, static_cast<std::uint8_t>(w >> last));
  return (w & ~(std::uint64_t{0xFF} << last)) | static_cast<std::uint64_t>(out) << last;
}

// True when the move of these speeds is the move template's and planned:
// the common move, told in a few steps before chooseMove is asked.
KXDLL_FRAME_PATH bool templateMoveNow(const MovePlan& m, std::int32_t pan, std::int32_t tilt,
                                      std::int32_t zoom) {
  if (!tableSpeeds(pan, tilt, zoom)) return false;
  return m.mode == MoveMode::kTemplate ||
         (m.mode == MoveMode::kTemplateWhenPanOrTilt && (pan | tilt) != 0);
}

// A planned template move built into frame from tmpl, whose fold is fold;
// padded: tmpl is followed by at least kPaddedTemplate readable bytes of
// its own. frame has room for the frame, kWordFrame bytes and, when
// padded, kPaddedTemplate bytes. Returns the length.
constexpr std::uint32_t kPaddedTemplate = 32;
KXDLL_FRAME_PATH std::uint32_t buildTemplateMove(const FramePlans& plans, const std::uint8_t* tmpl,
                                                 bool padded, std::uint8_t fold, std::int32_t pan,
                                                 std::int32_t tilt, std::int32_t zoom,
                                                 std::uint8_t* __restrict frame) {
  const MovePlan& m = plans.move;
  const std::uint32_t n = moveTemplateLength(m);
  if (padded && n <= kPaddedTemplate)
    std::memcpy(frame, tmpl, kPaddedTemplate);
  else
    copyShort(frame, tmpl, n);
  orMove(m, pan, tilt, zoom, frame);
  closeTemplate(plans.checksum, m.tmpl, m.folded, fold, tmpl, frame, n);
  return n;
}

}  // namespace kx

#endif
