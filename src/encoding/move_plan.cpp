// The move plan drafted straight from the template and the axis field
// records: for each axis the frame bytes it writes, the value steps that
// reach them and what each direction string ORs in (axis_table.cpp then
// fills the tables).
#include "encoding/plan_build.h"
#include "encoding/ptz.h"

namespace kx {
namespace {

// The slot of frame byte at among the axis's bytes, added when new; -1 when
// the axis would write more bytes than a plan holds.
int slotOf(AxisPlan& axis, std::uint8_t at) {
  for (int k = 0; k < axis.count; ++k)
    if (axis.at[k] == at) return k;
  if (axis.count == kMaxAxisBytes) return -1;
  axis.at[axis.count] = at;
  return axis.count++;
}

// False when the axis is beyond a plan; an axis the encoder leaves out (no
// record, a record that describes no axis, an empty input range) writes
// nothing and is planned as such.
bool draftAxis(const DescriptorRecord& record, std::int32_t length, AxisDraft& draft,
               AxisPlan& axis) {
  axis.count = 0;
  axis.table = nullptr;
  if (!record || !readAxisField(record, draft.field)) return true;
  const AxisField& f = draft.field;
  if (f.inputMin == f.inputMax) return true;
  if (!buildValueSteps(f.mask, f.valueBit, length, draft.steps, &draft.stepCount)) return false;
  for (int k = 0; k < draft.stepCount; ++k) {
    const ValueStep& s = draft.steps[k];
    const std::uint32_t wide = static_cast<std::uint32_t>(s.width) << s.shift;
    // Bytes that no value of the step reaches take no slot.
    int low = -1, high = -1;
    if (s.low != kNoFrameByte && (wide & 0xFF) != 0 && (low = slotOf(axis, s.low)) < 0)
      return false;
    if (s.high != kNoFrameByte && (wide >> 8) != 0 && (high = slotOf(axis, s.high)) < 0)
      return false;
    draft.lowSlot[k] = static_cast<std::int8_t>(low);
    draft.highSlot[k] = static_cast<std::int8_t>(high);
  }
  // Each direction string placed once on an empty frame, by the encoder's
  // own operation: what it ORs in, and whether it fits at all.
  for (int d = 0; d < 3; ++d) {
    std::uint8_t scratch[kPtzFrameCapacity] = {};
    draft.direction[d] = 0;
    draft.fits[d] = insertByteString(scratch, length, f.directions[d], f.directionBit) == 0;
    if (f.directions[d].empty()) continue;  // it ORs in nothing
    for (std::int32_t at = 0; at < length; ++at) {
      if (scratch[at] == 0) continue;
      const int slot = slotOf(axis, static_cast<std::uint8_t>(at));
      if (slot < 0) return false;
      draft.direction[d] |= static_cast<std::uint32_t>(scratch[at]) << (8 * slot);
    }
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
