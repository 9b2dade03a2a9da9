// Building a store's frame plans in one block: the fixed part, the copied
// frames' spans, then the move axis tables. Linear in the records planned.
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
  const std::size_t spanBytes = sizeof(FrameSpan) * spanCount;
  const std::size_t bytes = sizeof(FramePlans) + spanBytes + move.tableBytes;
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
  planParametrised(store, checksum, plans->parametrised);
  fillMoveTables(move, plans->bcd, block + sizeof(FramePlans) + spanBytes);
  plans->move = move.plan;
  plans->bytes = static_cast<std::uint32_t>(bytes);
  return plans;
}

}  // namespace kx
