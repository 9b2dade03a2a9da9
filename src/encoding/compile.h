// The pieces that compile frames, shared by the store's move form
// (move_form.cpp) and an instance's frames (compile_frames.cpp).
#ifndef KXDLL_ENCODING_COMPILE_H
#define KXDLL_ENCODING_COMPILE_H

#include <cstdint>

#include "encoding/compiled_frames.h"

namespace kx {

// findRecord(store, tag, 0) for a store with its index (tag 0 to 255).
inline DescriptorRecord firstIndexed(const DescriptorStore* store, std::int32_t tag) {
  const RecordIndex* index = store->index;
  if (index->first[tag + 1] == index->first[tag]) return DescriptorRecord();
  return indexedRecord(store, index->records[index->first[tag]]);
}

// A value run in a frame of length bytes as a byte step.
ByteStep byteStepOf(const ValueRun& run, std::int32_t length);

// The first maskLength bytes of frame (length bytes) ORed with mask.
inline void orMask(std::uint8_t* frame, std::uint32_t length, const std::uint8_t* mask,
                   std::int32_t maskLength) {
  for (std::uint32_t i = 0; i < length && static_cast<std::int32_t>(i) < maskLength; ++i)
    frame[i] |= mask[i];
}

// The move form of store's moves with its template finished for mask into
// tmpl (the template's length byte, then its bytes; padded readable bytes
// after them); moves is the store's (its axis tables).
MoveForm finishMoveForm(const DescriptorStore* store, const StoreMoves* moves,
                        const std::uint8_t* mask, std::int32_t maskLength, std::uint8_t* tmpl);

}  // namespace kx

#endif
