// Building a store's frame plans in one block: the fixed part, the copied
// frames' spans, the planned parametrised commands, then the move axis
// tables. Linear in the records planned.
#include "encoding/frame_plan.h"
#include "encoding/plan_build.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {

FramePlans* buildFramePlans(const DescriptorStore* store) {
  if (store == nullptr || store->index == nullptr) return nullptr;
  FramePlans head{};
  head.checksum = checksumPlanOf(store->settings);
  head.bcd = bcdFlag(store);
  const std::uint32_t spanCount = layOutSpans(store, head);
  MoveDraft move;
  draftMove(store, head.checksum, move);
  ParametrisedPlan drafts[kParametrisedCodes];
  std::uint8_t placeOf[kParametrisedCodes];
  std::uint8_t planned = 0;
  for (int k = 0; k < kParametrisedCodes; ++k) {
    planParametrised(store, head.checksum, kFirstParametrisedCode + k, drafts[planned]);
    placeOf[k] = drafts[planned].planned ? planned++ : kNoParametrisedPlan;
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
  FramePlans* plans = reinterpret_cast<FramePlans*>(block);
  *plans = head;
  FrameSpan* spans = reinterpret_cast<FrameSpan*>(block + sizeof(FramePlans));
  fillSpans(store, *plans, spans);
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
