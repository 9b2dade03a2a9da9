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

void finishMovePlan(MovePlan& move) {
  move.folded = FoldedBytes{};
  move.mode = MoveMode::kDecide;
  if (!move.planned) return;
  for (const AxisPlan& axis : move.axes)
    for (int k = 0; k < axis.count; ++k)
      if (!addFolded(move.folded, move.tmpl, axis.at[k])) {
        move.planned = false;
        return;
      }
  if (move.hasTemplate)
    move.mode = move.hasZoomField ? MoveMode::kTemplate : MoveMode::kTemplateWhenPanOrTilt;
}

}  // namespace kx
