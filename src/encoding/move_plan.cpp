// The move plan, built straight from the template and the axis field
// records: for each axis the frame bytes it writes, and per speed what the
// scaled magnitude and the direction string put there.
#include "encoding/bits.h"
#include "encoding/plan_build.h"
#include "encoding/ptz.h"
#include "encoding/settings.h"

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
    if (s.low != kNoFrameByte && (wide & 0xFF) != 0 && slotOf(axis, s.low) < 0) return false;
    if (s.high != kNoFrameByte && (wide >> 8) != 0 && slotOf(axis, s.high) < 0) return false;
  }
  // Each direction string placed once on an empty frame, by the encoder's
  // own operation: what it ORs in, and whether it fits at all.
  for (int d = 0; d < 3; ++d) {
    std::uint8_t scratch[kPtzFrameCapacity] = {};
    for (std::uint8_t& b : draft.direction[d]) b = 0;
    draft.fits[d] = insertByteString(scratch, length, f.directions[d], f.directionBit) == 0;
    for (std::int32_t at = 0; at < length; ++at) {
      if (scratch[at] == 0) continue;
      const int slot = slotOf(axis, static_cast<std::uint8_t>(at));
      if (slot < 0) return false;
      draft.direction[d][slot] = scratch[at];
    }
  }
  return true;
}

// The slot of frame byte at among the axis's bytes, or -1 when none (a
// byte no value of a step reaches was given none).
int slotIndex(const AxisPlan& axis, std::uint8_t at) {
  if (at == kNoFrameByte) return -1;
  for (int k = 0; k < axis.count; ++k)
    if (axis.at[k] == at) return k;
  return -1;
}

// Up to kMaxAxisBytes slot bytes in one number, slot k in bits 8k to 8k + 7.
std::uint32_t packSlot(int slot, std::uint32_t bits) {
  return slot < 0 ? 0 : (bits & 0xFFu) << (8 * slot);
}

}  // namespace

void draftMove(const DescriptorStore* store, const ChecksumPlan& checksum, MoveDraft& draft) {
  draft = MoveDraft{};
  MovePlan& plan = draft.plan;
  const DescriptorRecord tmpl = findRecord(store, kFrameTemplateTag, 0);
  const DescriptorRecord zoomField = findRecord(store, kZoomFieldTag, 0);
  plan.hasTemplate = static_cast<bool>(tmpl);
  plan.hasZoomField = static_cast<bool>(zoomField);
  // A template longer than a move's frame is left to the encoder, which
  // refuses it (or fits it into a larger buffer of kx_encodePtz).
  if (!tmpl || tmpl.payloadLength > static_cast<std::uint32_t>(kPtzFrameCapacity)) return;
  plan.tmpl = planTemplate(tmpl, kPtzFrameCapacity, checksum);
  const std::int32_t length = static_cast<std::int32_t>(plan.tmpl.frame.length);
  const DescriptorRecord fields[3] = {findRecord(store, kPanFieldTag, 0),
                                      findRecord(store, kTiltFieldTag, 0), zoomField};
  for (int a = 0; a < 3; ++a) {
    if (!draftAxis(fields[a], length, draft.axes[a], plan.axes[a])) return;
    draft.tableBytes += static_cast<std::size_t>(plan.axes[a].count) * kAxisTableSpeeds;
  }
  plan.planned = true;
}

void fillMoveTables(MoveDraft& draft, bool bcd, std::uint8_t* space) {
  if (!draft.plan.planned) return;
  static_assert(kMaxAxisBytes <= 4, "an axis's bytes are packed into 32 bits");
  // Speeds s and -s share their magnitude: the scaled number's bytes are
  // worked out once per magnitude (0 to 128), packed by slot, then each
  // speed ORs in the direction string of its sign.
  constexpr std::int32_t kMagnitudes = 1 - kAxisTableLowest;
  for (int a = 0; a < 3; ++a) {
    AxisPlan& axis = draft.plan.axes[a];
    const AxisDraft& d = draft.axes[a];
    if (axis.count == 0) continue;
    int lowSlot[kMaxValueSteps], highSlot[kMaxValueSteps];
    for (int k = 0; k < d.stepCount; ++k) {
      lowSlot[k] = slotIndex(axis, d.steps[k].low);
      highSlot[k] = slotIndex(axis, d.steps[k].high);
    }
    std::uint32_t byMagnitude[kMagnitudes];
    for (std::int32_t m = 0; m < kMagnitudes; ++m) {
      const std::int32_t y = scaleMagnitude(m, d.field);
      const std::uint32_t bits = bcd ? bcdEncode(y) : static_cast<std::uint32_t>(y);
      std::uint32_t packed = 0;
      for (int k = 0; k < d.stepCount; ++k) {
        const ValueStep& s = d.steps[k];
        const std::uint32_t wide = ((bits >> s.valueShift) & s.width) << s.shift;
        packed |= packSlot(lowSlot[k], wide) | packSlot(highSlot[k], wide >> 8);
      }
      byMagnitude[m] = packed;
    }
    std::uint32_t direction[3];
    for (int dir = 0; dir < 3; ++dir) {
      direction[dir] = 0;
      for (int k = 0; k < axis.count; ++k) direction[dir] |= packSlot(k, d.direction[dir][k]);
    }
    axis.table = space;
    for (std::int32_t i = 0; i < kAxisTableSpeeds; ++i) {
      std::uint8_t* entry = space + static_cast<std::size_t>(i) * axis.count;
      const std::int32_t speed = kAxisTableLowest + i;
      const int dir = directionOf(speed);
      // An axis whose direction string does not fit is left out by the
      // encoder: it writes nothing.
      const std::uint32_t packed =
          d.fits[dir] ? direction[dir] | byMagnitude[speedMagnitude(speed)] : 0;
      for (int k = 0; k < axis.count; ++k) entry[k] = static_cast<std::uint8_t>(packed >> (8 * k));
    }
    space += static_cast<std::size_t>(axis.count) * kAxisTableSpeeds;
  }
}

}  // namespace kx
