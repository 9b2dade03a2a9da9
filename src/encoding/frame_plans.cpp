// Building a store's frame plans in one block: the fixed part, the copied
// frames' spans, then the move axis tables. Linear in the records planned.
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
  const std::size_t spanBytes = sizeof(FrameSpan) * spanCount;
  const std::size_t bytes = sizeof(FramePlans) + spanBytes + move.tableBytes;
  std::uint8_t* block = static_cast<std::uint8_t*>(allocate(bytes));
  if (block == nullptr) return nullptr;  // calls use the encoders
  FramePlans* plans = reinterpret_cast<FramePlans*>(block);
  *plans = head;
  FrameSpan* spans = reinterpret_cast<FrameSpan*>(block + sizeof(FramePlans));
  fillSpans(store, *plans, spans);
  plans->spans = spans;
  for (int k = 0; k < kParametrisedCodes; ++k)
    planParametrised(store, plans->checksum, kFirstParametrisedCode + k, plans->parametrised[k]);
  fillMoveTables(move, plans->bcd, block + sizeof(FramePlans) + spanBytes);
  plans->move = move.plan;
  plans->bytes = static_cast<std::uint32_t>(bytes);
  return plans;
}

}  // namespace kx
