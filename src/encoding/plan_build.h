// The pieces that build frame plans, one file each: value steps and
// templates, the copied and parametrised commands, the move plan and its
// axis tables. Only frame_plans.cpp puts them together.
#ifndef KXDLL_ENCODING_PLAN_BUILD_H
#define KXDLL_ENCODING_PLAN_BUILD_H

#include <cstddef>
#include <cstdint>

#include "descriptor/axis_field.h"
#include "descriptor/store.h"
#include "encoding/frame_plan.h"

namespace kx {

// findRecord(store, tag, 0) for a store with its index, as every store that
// gets plans has (tag from 0 to 255).
inline DescriptorRecord firstIndexed(const DescriptorStore* store, std::int32_t tag) {
  const RecordIndex* index = store->index;
  if (index->first[tag + 1] == index->first[tag]) return DescriptorRecord();
  return indexedRecord(store, index->records[index->first[tag]]);
}

// The steps that place a value through mask (mask bit 0 on frame bit
// valueBit) in a frame of length bytes, as mapValueThroughMask does. False
// when a mask byte that takes value bits is not one run of set bits, or
// more than kMaxValueSteps bytes take bits: the field is then unplanned.
bool buildValueSteps(ByteView mask, std::uint64_t valueBit, std::int32_t length, ValueStep* steps,
                     std::uint8_t* count);

ChecksumPlan checksumPlanOf(const ProtocolSettings& settings);

// The record's payload as a template of at most capacity bytes, with the
// fold of its own bytes over the checksum range.
TemplatePlan planTemplate(const DescriptorRecord& record, std::uint32_t capacity,
                          const ChecksumPlan& checksum);

// Where each group's copied frames go (FramePlans::groupPlanned and
// groupFirst), worked out before the block they go in has memory.
struct SpanLayout {
  bool planned[kSpanGroups];
  std::uint32_t first[kSpanGroups + 1];
};

// Copied frames: how many spans each group takes, within kMaxPlannedSpans
// (returns the total), then the spans.
std::uint32_t layOutSpans(const DescriptorStore* store, SpanLayout& layout);
void fillSpans(const DescriptorStore* store, const SpanLayout& layout, FrameSpan* spans);

// The plans of the parametrised codes 64 to 79 into plans[0] to plans[15],
// which start zeroed (unplanned).
void planParametrised(const DescriptorStore* store, const ChecksumPlan& checksum,
                      ParametrisedPlan* plans);

// Every code's route, once the groups are in; placeOf[k] is the place of
// parametrised command 64 + k's plan, or kNoParametrisedPlan.
constexpr std::uint8_t kNoParametrisedPlan = 0xFF;
void routeCommands(FramePlans& plans, const std::uint8_t* placeOf);

// A move plan before its axis tables have memory: what each axis writes and
// how, kept until fillMoveTables. A table entry is a word of up to
// kMaxAxisBytes slot bytes, slot k in bits 8k to 8k + 7, slot k being the
// frame byte AxisPlan::at[k].
struct AxisDraft {
  AxisField field;
  bool fits[3];                // the direction string of that sign lies inside the frame
  std::uint32_t direction[3];  // what each direction string ORs in, by slot
  ValueStep steps[kMaxValueSteps];
  // The slots of each step's frame bytes low and high, -1 for one that is
  // outside the frame or that no value of the step reaches.
  std::int8_t lowSlot[kMaxValueSteps];
  std::int8_t highSlot[kMaxValueSteps];
  std::uint8_t stepCount;
};

struct MoveDraft {
  MovePlan plan;
  AxisDraft axes[3];
  std::size_t tableBytes;
};

void draftMove(const DescriptorStore* store, const ChecksumPlan& checksum, MoveDraft& draft);
// Fills the tables into space (draft.tableBytes of it) and points the
// plan's axes at them.
void fillMoveTables(MoveDraft& draft, bool bcd, std::uint8_t* space);

}  // namespace kx

#endif
