// Building a store's frame plans in one block: the fixed part, the copied
// frames' spans, the planned parametrised commands, then the move axis
// tables. Linear in the records planned.
#include <cstring>

#include "encoding/frame_plan.h"
#include "encoding/plan_build.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {

FramePlans* buildFramePlans(const DescriptorStore* store) {
  if (store == nullptr || store->index == nullptr) return nullptr;
  const ChecksumPlan checksum = checksumPlanOf(store->settings);
  SpanLayout layout;
  const std::uint32_t spanCount = layOutSpans(store, layout);
  MoveDraft move;
  draftMove(store, checksum, move);
  // The parametrised commands planned, then only those kept, in order.
  ParametrisedPlan drafts[kParametrisedCodes] = {};
  planParametrised(store, checksum, drafts);
  std::uint8_t placeOf[kParametrisedCodes];
  std::uint8_t planned = 0;
  for (int k = 0; k < kParametrisedCodes; ++k) {
    placeOf[k] = drafts[k].planned ? planned : kNoParametrisedPlan;
    if (drafts[k].planned) drafts[planned++] = drafts[k];
  }
  const std::size_t spanBytes = sizeof(FrameSpan) * spanCount;
  const std::size_t parametrisedBytes = sizeof(ParametrisedPlan) * planned;
  static_assert(sizeof(FramePlans) % alignof(ParametrisedPlan) == 0 &&
                    sizeof(FrameSpan) % alignof(ParametrisedPlan) == 0,
                "the parametrised plans follow the spans aligned");
  const std::size_t tableRoom = move.tableBytes + kAxisTableSlack;
  const std::size_t bytes = sizeof(FramePlans) + spanBytes + parametrisedBytes + tableRoom;
  std::uint8_t* block = static_cast<std::uint8_t*>(allocate(bytes));
  if (block == nullptr) return nullptr;  // calls use the encoders
  // Built in place: every field below, the rest (and any field added
  // later) zero.
  FramePlans* plans = reinterpret_cast<FramePlans*>(block);
  std::memset(plans, 0, sizeof(FramePlans));
  plans->checksum = checksum;
  plans->bcd = bcdFlag(store);
  std::memcpy(plans->groupPlanned, layout.planned, sizeof layout.planned);
  std::memcpy(plans->groupFirst, layout.first, sizeof layout.first);
  FrameSpan* spans = reinterpret_cast<FrameSpan*>(block + sizeof(FramePlans));
  fillSpans(store, layout, spans);
  plans->spans = spans;
  ParametrisedPlan* parametrised =
      reinterpret_cast<ParametrisedPlan*>(block + sizeof(FramePlans) + spanBytes);
  for (std::uint8_t k = 0; k < planned; ++k) parametrised[k] = drafts[k];
  plans->parametrised = parametrised;
  plans->parametrisedCount = planned;
  routeCommands(*plans, placeOf);
  std::uint8_t* tables = block + sizeof(FramePlans) + spanBytes + parametrisedBytes;
  fillMoveTables(move, plans->bcd, tables);
  for (std::uint32_t k = 0; k < kAxisTableSlack; ++k) tables[move.tableBytes + k] = 0;
  plans->move = move.plan;
  finishMovePlan(plans->move, store->data);
  plans->bytes = static_cast<std::uint32_t>(bytes);
  return plans;
}

}  // namespace kx
