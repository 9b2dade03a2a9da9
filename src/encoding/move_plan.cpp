// The move plan drafted straight from the template and the axis field
// records: for each axis the frame bytes it writes, the value steps that
// reach them and what each direction string ORs in (axis_table.cpp then
// fills the tables).
#include "encoding/plan_build.h"
#include "encoding/ptz.h"

namespace kx {
namespace {

// The slot of frame byte at among the axis's bytes, or -1.
int slotOf(const AxisPlan& axis, std::uint32_t at) {
  for (int k = 0; k < axis.count; ++k)
    if (axis.at[k] == at) return k;
  return -1;
}

// The axis's slots for the frame bytes in the set written (bit k: frame
// byte k), in frame order. In a frame short enough to be built as one word
// the slots run over every byte from the first written to the last, those
// between included (they take zeros), so that an entry lands on the word
// with one shift. False when the axis needs more slots than a plan holds.
bool laySlots(std::uint64_t written, std::int32_t length, AxisPlan& axis) {
  axis.count = 0;
  if (written == 0) return true;
  const int first = __builtin_ctzll(written);
  const int last = 63 - __builtin_clzll(written);
  if (length <= static_cast<std::int32_t>(kWordFrame) && last - first < kMaxAxisBytes) {
    // A run of three becomes four where the frame has the byte: tables of
    // 1, 2 and 4 bytes an entry are written a word at a time.
    const int end = last - first == 2 && first + 4 <= length ? first + 4 : last + 1;
    for (int at = first; at < end; ++at) axis.at[axis.count++] = static_cast<std::uint8_t>(at);
    return true;
  }
  for (int at = first; at <= last; ++at) {
    if ((written >> at & 1u) == 0) continue;
    if (axis.count == kMaxAxisBytes) return false;
    axis.at[axis.count++] = static_cast<std::uint8_t>(at);
  }
  return true;
}

// False when the axis is beyond a plan; an axis the encoder leaves out (no
// record, a record that describes no axis, an empty input range) writes
// nothing and is planned as such.
bool draftAxis(const DescriptorRecord& record, std::int32_t length, AxisDraft& draft,
               AxisPlan& axis) {
  static_assert(kPtzFrameCapacity <= 64, "a move frame's bytes fit a 64-bit set");
  axis.count = 0;
  axis.table = nullptr;
  if (!record || !readAxisField(record, draft.field)) return true;
  const AxisField& f = draft.field;
  if (f.inputMin == f.inputMax) return true;
  if (!buildValueSteps(f.mask, f.valueBit, length, draft.steps, &draft.stepCount)) return false;
  // The bytes written: those a step's values reach, and those each
  // direction string sets, placed once on an empty frame by the encoder's
  // own operation (which also tells whether it fits at all).
  std::uint64_t written = 0;
  for (int k = 0; k < draft.stepCount; ++k) {
    const ValueStep& s = draft.steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    if (s.low != kNoFrameByte && (wide & 0xFF) != 0) written |= std::uint64_t{1} << s.low;
    if (s.high != kNoFrameByte && (wide >> 8) != 0) written |= std::uint64_t{1} << s.high;
  }
  std::uint8_t scratch[3][kPtzFrameCapacity] = {};
  for (int d = 0; d < 3; ++d) {
    draft.fits[d] = insertByteString(scratch[d], length, f.directions[d], f.directionBit) == 0;
    if (f.directions[d].empty()) continue;  // it ORs in nothing
    for (std::int32_t at = 0; at < length; ++at)
      if (scratch[d][at] != 0) written |= std::uint64_t{1} << at;
  }
  if (!laySlots(written, length, axis)) return false;
  for (int k = 0; k < draft.stepCount; ++k) {
    const ValueStep& s = draft.steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    // Bytes that no value of the step reaches have no slot.
    draft.lowSlot[k] = static_cast<std::int8_t>(
        s.low != kNoFrameByte && (wide & 0xFF) != 0 ? slotOf(axis, s.low) : -1);
    draft.highSlot[k] = static_cast<std::int8_t>(
        s.high != kNoFrameByte && (wide >> 8) != 0 ? slotOf(axis, s.high) : -1);
  }
  for (int d = 0; d < 3; ++d) {
    draft.direction[d] = 0;
    for (int k = 0; k < axis.count; ++k)
      draft.direction[d] |= static_cast<std::uint32_t>(scratch[d][axis.at[k]]) << (8 * k);
  }
  return true;
}

}  // namespace

void draftMove(const DescriptorStore* store, const ChecksumPlan& checksum, MoveDraft& draft) {
  // An axis draft is filled in by draftAxis before anything reads it.
  draft.plan = MovePlan{};
  draft.tableBytes = 0;
  MovePlan& plan = draft.plan;
  const DescriptorRecord tmpl = firstIndexed(store, kFrameTemplateTag);
  const DescriptorRecord zoomField = firstIndexed(store, kZoomFieldTag);
  plan.hasTemplate = static_cast<bool>(tmpl);
  plan.hasZoomField = static_cast<bool>(zoomField);
  // A template longer than a move's frame is left to the encoder, which
  // refuses it (or fits it into a larger buffer of kx_encodePtz).
  if (!tmpl || tmpl.payloadLength > static_cast<std::uint32_t>(kPtzFrameCapacity)) return;
  plan.tmpl = planTemplate(tmpl, kPtzFrameCapacity, checksum);
  const std::int32_t length = static_cast<std::int32_t>(plan.tmpl.frame.length);
  const DescriptorRecord fields[3] = {firstIndexed(store, kPanFieldTag),
                                      firstIndexed(store, kTiltFieldTag), zoomField};
  for (int a = 0; a < 3; ++a) {
    if (!draftAxis(fields[a], length, draft.axes[a], plan.axes[a])) return;
    draft.tableBytes += static_cast<std::size_t>(plan.axes[a].count) * kAxisTableSpeeds;
  }
  plan.planned = true;
}

}  // namespace kx
