// The bytes of a template that a call may change inside the checksum range,
// gathered once when the plans are built so that a call refolds only those.
#include "encoding/frame_plan.h"

namespace kx {

bool addFolded(FoldedBytes& folded, const TemplatePlan& t, std::uint8_t at) {
  if (at == kNoFrameByte || at < t.rangeFirst || at >= t.rangeEnd) return true;
  for (int k = 0; k < folded.count; ++k)
    if (folded.at[k] == at) return true;
  if (folded.count == kMaxFoldedBytes) return false;
  folded.at[folded.count++] = at;
  return true;
}

static_assert(3 * kMaxAxisBytes <= kMaxFoldedBytes, "every byte of a move's axes is folded");

void finishMovePlan(MovePlan& move, const std::uint8_t* data) {
  move.folded = FoldedBytes{};
  move.mode = MoveMode::kDecide;
  move.wordAxes = false;
  move.word = 0;
  if (!move.planned) return;
  for (const AxisPlan& axis : move.axes)
    for (int k = 0; k < axis.count; ++k)
      if (!addFolded(move.folded, move.tmpl, axis.at[k])) {
        move.planned = false;
        return;
      }
  if (move.hasTemplate)
    move.mode = move.hasZoomField ? MoveMode::kTemplate : MoveMode::kTemplateWhenPanOrTilt;
  const std::uint32_t n = move.tmpl.frame.length;
  if (n == 0 || n > kWordFrame) return;
  for (AxisPlan& axis : move.axes) {
    for (int k = 1; k < axis.count; ++k)
      if (axis.at[k] != axis.at[0] + k) return;
    axis.wordMask = axis.count == 4 ? 0xFFFFFFFFu : (1u << (8 * axis.count)) - 1;
    axis.wordShift = static_cast<std::uint8_t>(axis.count == 0 ? 0 : 8 * axis.at[0]);
  }
  move.word = littleEndianWordOf(data + move.tmpl.frame.offset, n);
  move.wordAxes = true;
}

}  // namespace kx
