// Command plans: the copied frames of numbered, speed and fixed commands,
// and the template and value steps of parametrised ones.
#include "encoding/command.h"
#include "encoding/plan_build.h"

namespace kx {
namespace {

// The tag of group g's records.
std::int32_t tagOfGroup(int g) {
  return g == 0 ? 3 : g <= 32 ? 16 + (g - 1) : 101 + (g - 33);
}

bool isFixedTag(std::int32_t tag) {
  return tag >= 32 && tag <= 47;
}

bool isSpeedTag(std::int32_t tag) {
  return tag >= 16 && tag <= 31;
}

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

}  // namespace

std::uint32_t layOutSpans(const DescriptorStore* store, FramePlans& plans) {
  std::uint32_t total = 0;
  for (int g = 0; g < kSpanGroups; ++g) {
    const std::int32_t tag = tagOfGroup(g);
    std::uint32_t n = static_cast<std::uint32_t>(countRecords(store, tag));
    if (isFixedTag(tag) && n > 1) n = 1;  // a fixed command uses its first record
    plans.groupFirst[g] = total;
    plans.groupPlanned[g] = n <= kMaxPlannedSpans - total;
    if (plans.groupPlanned[g]) total += n;
  }
  plans.groupFirst[kSpanGroups] = total;
  return total;
}

void fillSpans(const DescriptorStore* store, const FramePlans& plans, FrameSpan* spans) {
  for (int g = 0; g < kSpanGroups; ++g) {
    if (!plans.groupPlanned[g]) continue;
    const std::int32_t tag = tagOfGroup(g);
    // A speed command's first byte is its speed, not part of the frame.
    const std::uint32_t skip = isSpeedTag(tag) ? 1 : 0;
    const std::uint32_t n = plans.groupFirst[g + 1] - plans.groupFirst[g];
    for (std::uint32_t k = 0; k < n; ++k) {
      const DescriptorRecord r = findRecord(store, tag, static_cast<std::int32_t>(k));
      FrameSpan& s = spans[plans.groupFirst[g] + k];
      const std::uint32_t length = r.payload().size();
      s.offset = r.offset + r.headerSize + (length >= skip ? skip : 0);
      s.length = length >= skip ? length - skip : 0;  // never picked: it has no speed byte
    }
  }
}

void routeCommands(FramePlans& plans, const std::uint8_t* placeOf) {
  for (std::int32_t code = 0; code < kRoutedCodes; ++code) {
    CommandRoute& r = plans.routes[code];
    r = CommandRoute{Route::kNone, 0, 0, 0};
    const int g = spanGroupOf(code);
    if (g >= 0) r.group = static_cast<std::uint8_t>(g);
    if (g >= 0 && !plans.groupPlanned[g]) {
      r.kind = Route::kEncoder;
    } else if (code == 3) {
      r.kind = Route::kNumbered;
    } else if (code >= 101 && code <= 104) {
      r.place = placeOf[code - 32 - kFirstParametrisedCode];
      r.kind = r.place != kNoParametrisedPlan ? Route::kNumberedThenTemplate
                                              : Route::kNumberedThenEncoder;
    } else if (isSpeedTag(code)) {
      r.kind = Route::kSpeed;
    } else if (isFixedTag(code)) {
      if (plans.groupFirst[g + 1] > plans.groupFirst[g]) r.kind = Route::kFixed;
    } else if (code >= kFirstParametrisedCode &&
               code < kFirstParametrisedCode + kParametrisedCodes) {
      r.place = placeOf[code - kFirstParametrisedCode];
      r.kind = r.place != kNoParametrisedPlan ? Route::kTemplate : Route::kEncoder;
    }
  }
}

void planParametrised(const DescriptorStore* store, const ChecksumPlan& checksum, std::int32_t code,
                      ParametrisedPlan& out) {
  out = ParametrisedPlan{};
  const DescriptorRecord tmpl = findRecord(store, code + 32, 0);
  const DescriptorRecord field = findRecord(store, code, 0);
  if (!tmpl || !field) return;  // unserved: the encoder says so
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

}  // namespace kx
