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

// True when parametrised command k, its masked template in the pool, is
// sent as a short command.
bool isShort(const FramePlans& plans, std::uint32_t k) {
  const ParametrisedPlan& p = plans.parametrised[k];
  return p.tmpl.frame.length <= kWordFrame && !plans.bcd && p.wordPlaced;
}

// How many short commands the pool's layout gives.
std::uint32_t shortCount(const FramePlans& plans) {
  std::uint32_t count = 0;
  layOut(plans, [&](int kind, std::uint32_t index, const FrameSpan&, std::size_t) {
    if (kind == 0 && isShort(plans, index)) ++count;
  });
  return count;
}

// Parametrised command k as a short command, from its masked template tmpl
// of n bytes (1 to kWordFrame).
ShortCommand shortCommandOf(const ChecksumPlan& c, const ParametrisedPlan& p,
                            const std::uint8_t* tmpl, std::uint32_t n) {
  ShortCommand s{};
  // The template and its checksum range as the store's plan and the pool
  // give them, little-endian; big-endian for the steps.
  s.word = littleEndianWordOf(tmpl, n);
  s.range = p.tmpl.rangeWord;
  const std::uint64_t word = __builtin_bswap64(s.word);
  const std::uint64_t range = __builtin_bswap64(s.range);
  // The steps, and whether the fold can be updated from them.
  bool update = true;
  std::uint64_t covered = 0;
  s.stepCount = p.wordCount;
  for (int k = 0; k < p.wordCount; ++k) {
    const WordStep& w = p.words[k];
    const unsigned byteShift = w.shift & ~7u;
    const std::uint64_t bits = static_cast<std::uint64_t>(w.width) << w.shift;
    update = update && (static_cast<unsigned>(w.width) << (w.shift - byteShift)) <= 0xFF &&
             (bits & (word | covered)) == 0;
    covered |= bits;
    const bool inRange = (range >> byteShift & 0xFF) != 0;
    s.steps[k] = ShortStep{w.valueShift, w.width, w.shift, static_cast<std::uint8_t>(byteShift),
                           static_cast<std::uint8_t>(inRange ? 0xFF : 0)};
  }
  s.length = static_cast<std::uint8_t>(n);
  s.last = static_cast<std::uint8_t>(8 * (n - 1));
  s.oneBased = p.oneBased;
  // An update needs the form's flip to be all bits or none, as every
  // checksum form's is: then ~(fold + bits) is ~fold + ~bits + 1.
  update = update && (c.flip == 0 || c.flip == 0xFF);
  const bool xorFold = c.kind == kChecksumXor;
  s.form = update ? (xorFold ? kUpdateXor : kUpdateSum) : (xorFold ? kFoldXor : kFoldSum);
  s.oneSum = s.form == kUpdateSum && s.stepCount <= 1;
  // The one step's byte, frame byte 7 - byteShift / 8, lies 8 bits a byte
  // up the little-endian word.
  const ShortStep& first = s.steps[0];
  s.oneSub = static_cast<std::uint8_t>(first.shift - first.byteShift);
  s.oneShift = static_cast<std::uint8_t>(8 * (7 - first.byteShift / 8) + s.oneSub);
  const std::uint8_t fold = foldWordValue(xorFold ? kChecksumXor : kChecksumSum, word & range);
  s.flip = c.flip;
  s.add = c.add;
  if (s.form == kUpdateXor) s.flip = static_cast<std::uint8_t>(c.flip ^ fold);
  if (s.form == kUpdateSum)
    s.add = static_cast<std::uint8_t>(c.flip != 0 ? ~fold + c.add + 1 : fold + c.add);
  // The checksum byte's bits that the frame keeps: all of them without a
  // checksum, keepBits when it keeps the byte there, none when it is
  // written.
  const std::uint8_t held = c.kind == 0 ? 0xFF : c.keepByte ? c.keepBits : 0;
  s.keep = ~(static_cast<std::uint64_t>(0xFFu & ~static_cast<unsigned>(held)) << s.last);
  s.put = c.kind == 0 || c.keepByte ? 0 : c.keepBits;
  return s;
}

// The codes the instance answers by itself: fixed commands with a
// finished frame, numbered commands, short parametrised commands.
void directCodes(const DescriptorStore* store, InstanceFrames& f, const std::uint16_t* finishedAt) {
  const FramePlans& plans = *store->plans;
  static_assert(kFinishedPoolLimit + 1 <= kDirectNumber, "a pool offset fits a direct entry");
  for (std::int32_t code = 0; code < kRoutedCodes; ++code) {
    const CommandRoute& r = plans.routes[code];
    const std::uint32_t first = plans.groupFirst[r.group];
    const std::uint32_t entry = r.kind == Route::kTemplate || r.kind == Route::kNumberedThenTemplate
                                    ? f.shortOf[r.place]
                                    : kNoShort;
    switch (r.kind) {
      case Route::kFixed:
        if (finishedAt[first] != 0) f.direct[code] = kDirectFinished | finishedAt[first];
        break;
      case Route::kNumbered:
      case Route::kNumberedThenTemplate:
      case Route::kNumberedThenEncoder:
        f.direct[code] = numberedEntry(first, plans.groupFirst[r.group + 1] - first, entry);
        break;
      case Route::kTemplate:
        if (entry != kNoShort) f.direct[code] = kDirectParametrised | entry;
        break;
      case Route::kSpeed: {
        const std::int32_t slot = code - kFirstSpeedTag;
        const std::uint32_t* table = store->index->nearest[slot];
        if (table == nullptr) break;  // the routes answer: no frame
        f.nearest[slot] = table;
        f.speedBase[slot] = first - store->index->first[code];  // modulo 2^32
        f.direct[code] = kDirectSpeed;
        break;
      }
      default: break;
    }
  }
}

std::size_t headBytes(std::uint32_t shorts, std::uint32_t spans) {
  // The offsets follow the short commands, and the pool the offsets; both
  // stay 2-byte aligned.
  return sizeof(InstanceFrames) + sizeof(ShortCommand) * shorts + sizeof(std::uint16_t) * spans;
}

}  // namespace

std::size_t instanceFramesSize(const DescriptorStore* store) {
  if (store == nullptr || store->plans == nullptr) return 0;
  const FramePlans& plans = *store->plans;
  const std::size_t pool = layOut(plans, [](int, std::uint32_t, const FrameSpan&, std::size_t) {});
  return headBytes(shortCount(plans), plans.groupFirst[kSpanGroups]) + pool + kFinishedPoolSlack;
}

InstanceFrames* buildInstanceFrames(void* room, const DescriptorStore* store,
                                    const std::uint8_t* mask, std::int32_t maskLength) {
  const FramePlans& plans = *store->plans;
  const std::uint32_t spans = plans.groupFirst[kSpanGroups];
  std::uint8_t* bytes = static_cast<std::uint8_t*>(room);
  InstanceFrames* f = static_cast<InstanceFrames*>(room);
  std::memset(f, 0, sizeof(InstanceFrames));
  ShortCommand* shorts = reinterpret_cast<ShortCommand*>(bytes + sizeof(InstanceFrames));
  std::uint32_t shortsMade = 0;
  const std::uint32_t shortsThere = shortCount(plans);
  std::uint16_t* finishedAt = reinterpret_cast<std::uint16_t*>(bytes + headBytes(shortsThere, 0));
  for (std::uint32_t i = 0; i < spans; ++i) finishedAt[i] = 0;
  std::uint8_t* pool = bytes + headBytes(shortsThere, spans);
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
          if (isShort(plans, index) && shortsMade < shortsThere) {
            shorts[shortsMade] = shortCommandOf(c, plans.parametrised[index], out, n);
            f->shortOf[index] = static_cast<std::uint8_t>(shortEntry(shortsMade++));
          }
        } else {
          f->moveAt = offset;
          f->moveFold = fold;
          if (plans.move.wordAxes) f->moveWord = littleEndianWordOf(out, n);
        }
      });
  std::memset(pool + used, 0, kFinishedPoolSlack);
  directCodes(store, *f, finishedAt);
  f->spanCount = spans;
  f->plans = &plans;
  f->finishedAt = finishedAt;
  f->pool = pool;
  return f;
}

}  // namespace kx
