// Command plans: the copied frames of numbered, speed and fixed commands,
// the template and value steps of parametrised ones, and every code's
// route.
#include "encoding/command.h"
#include "encoding/plan_build.h"

namespace kx {
namespace {

// The tags whose records are copied frames, one group each, in the order
// spanGroupOf numbers the groups: the numbered command 3, the speed
// commands, the fixed commands (which use their first record only), the
// numbered commands 101 to 104.
struct SpanTags {
  std::int32_t first;
  std::int32_t last;
  bool firstRecordOnly;
  bool speedByte;  // the first payload byte is the speed, not frame
};
constexpr SpanTags kSpanTags[] = {
    {3, 3, false, false}, {16, 31, false, true}, {32, 47, true, false}, {101, 104, false, false}};

// The steps as word steps when the frame fits a word. A step's low byte k
// lies 8 * (7 - k) bits up the word, its high byte one byte further; a
// step with no low byte, or one shifted past the word's top, lands outside
// the frame and is left out.
void placeInWord(ParametrisedPlan& p) {
  p.wordPlaced = false;
  p.wordCount = 0;
  if (p.tmpl.frame.length > kWordFrame) return;
  for (int k = 0; k < p.stepCount; ++k) {
    const ValueStep& s = p.steps[k];
    if (s.low == kNoFrameByte) continue;
    const std::uint32_t shift = s.shift + 8u * (kWordFrame - 1 - s.low);
    if (shift >= 64) continue;
    if (p.wordCount == kMaxWordSteps) return;
    p.words[p.wordCount++] = WordStep{s.valueShift, s.width, static_cast<std::uint8_t>(shift)};
  }
  p.wordPlaced = true;
}

void planOneParametrised(const DescriptorRecord& field, const DescriptorRecord& tmpl,
                         const ChecksumPlan& checksum, ParametrisedPlan& out) {
  out.tmpl = planTemplate(tmpl, kCommandFrameCapacity, checksum);
  const ByteView f = field.payload();
  if (f.size() >= 2) {  // a shorter value field has no mask and writes nothing
    out.oneBased = (f.at(0) & 0x80) != 0;
    const std::uint32_t valueBit = static_cast<std::uint32_t>(f.u16(0) & 0x7FFF);
    if (!buildValueSteps(f.sub(2), valueBit, static_cast<std::int32_t>(out.tmpl.frame.length),
                         out.steps, &out.stepCount))
      return;
  }
  for (int k = 0; k < out.stepCount; ++k)
    if (!addFolded(out.folded, out.tmpl, out.steps[k].low) ||
        !addFolded(out.folded, out.tmpl, out.steps[k].high))
      return;
  placeInWord(out);
  out.planned = true;
}

}  // namespace

std::uint32_t layOutSpans(const DescriptorStore* store, SpanLayout& layout) {
  const std::uint32_t* first = store->index->first;
  std::uint32_t total = 0;
  int g = 0;
  for (const SpanTags& tags : kSpanTags)
    for (std::int32_t tag = tags.first; tag <= tags.last; ++tag, ++g) {
      std::uint32_t n = first[tag + 1] - first[tag];
      if (tags.firstRecordOnly && n > 1) n = 1;
      layout.first[g] = total;
      layout.planned[g] = n <= kMaxPlannedSpans - total;
      if (layout.planned[g]) total += n;
    }
  layout.first[kSpanGroups] = total;
  return total;
}

void fillSpans(const DescriptorStore* store, const SpanLayout& layout, FrameSpan* spans) {
  const RecordIndex* index = store->index;
  int g = 0;
  for (const SpanTags& tags : kSpanTags)
    for (std::int32_t tag = tags.first; tag <= tags.last; ++tag, ++g) {
      // Nothing to fill for a group with no records or an unplanned one.
      const std::uint32_t n = layout.first[g + 1] - layout.first[g];
      if (n == 0) continue;
      const std::uint32_t skip = tags.speedByte ? 1 : 0;
      const IndexedRecord* r = index->records + index->first[tag];
      FrameSpan* s = spans + layout.first[g];
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t length = r[k].payloadLength;
        s[k].offset = r[k].offset + r[k].headerSize + (length >= skip ? skip : 0);
        s[k].length = length >= skip ? length - skip : 0;  // never picked: it has no speed byte
      }
    }
}

void planParametrised(const DescriptorStore* store, const ChecksumPlan& checksum,
                      ParametrisedPlan* plans) {
  const std::uint32_t* first = store->index->first;
  for (int k = 0; k < kParametrisedCodes; ++k) {
    const std::int32_t code = kFirstParametrisedCode + k;
    // An unserved code stays unplanned: the encoder says so.
    if (first[code + 1] == first[code] || first[code + 33] == first[code + 32]) continue;
    planOneParametrised(firstIndexed(store, code), firstIndexed(store, code + 32), checksum,
                        plans[k]);
  }
}

void routeCommands(FramePlans& plans, const std::uint8_t* placeOf) {
  // Every other code's route is the zero one, kNone, as the plans start.
  int g = 0;
  for (const SpanTags& tags : kSpanTags)
    for (std::int32_t tag = tags.first; tag <= tags.last; ++tag, ++g) {
      CommandRoute& r = plans.routes[tag];
      r.group = static_cast<std::uint8_t>(g);
      if (!plans.groupPlanned[g]) {
        r.kind = Route::kEncoder;
      } else if (tags.speedByte) {
        r.kind = Route::kSpeed;
      } else if (tags.firstRecordOnly) {
        r.kind = plans.groupFirst[g + 1] > plans.groupFirst[g] ? Route::kFixed : Route::kNone;
      } else if (tag == 3) {
        r.kind = Route::kNumbered;
      } else {
        // Past its records, numbered command tag is parametrised command
        // tag - 32.
        r.place = placeOf[tag - 32 - kFirstParametrisedCode];
        r.kind = r.place != kNoParametrisedPlan ? Route::kNumberedThenTemplate
                                                : Route::kNumberedThenEncoder;
      }
    }
  for (int k = 0; k < kParametrisedCodes; ++k) {
    CommandRoute& r = plans.routes[kFirstParametrisedCode + k];
    r.place = placeOf[k];
    r.kind = r.place != kNoParametrisedPlan ? Route::kTemplate : Route::kEncoder;
  }
}

}  // namespace kx
