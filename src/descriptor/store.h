// One descriptor in memory: its bytes, the protocol settings chosen when it
// was built, and the record searches every other subsystem uses.
#ifndef KXDLL_DESCRIPTOR_STORE_H
#define KXDLL_DESCRIPTOR_STORE_H

#include <cstdint>

#include "descriptor/record.h"
#include "descriptor/settings_record.h"

namespace kx {

// One indexed record: where it lies and what its header said, so that a
// search hands it out without reading its header again, and the speed byte
// that the nearest-speed search compares (its first payload byte).
struct IndexedRecord {
  std::uint32_t offset;
  std::uint32_t payloadLength;
  std::uint8_t headerSize;
  bool hasSpeed;  // the payload is not empty
  std::int8_t speed;
};

// The tags that the nearest-speed search serves in one step: the speed
// commands (16 to 31), the pan, tilt and zoom speed records among them.
constexpr int kFirstSpeedTag = 16;
constexpr int kSpeedTagCount = 16;
// A nearest-speed table entry that names no record. A tag has fewer
// records than that: each takes at least two of the 65536 bytes.
constexpr std::uint16_t kNoNearestRecord = 0xFFFF;

// The records of tag t are records[first[t]] .. records[first[t + 1] - 1],
// in file order. Only whole records are in it.
struct RecordIndex {
  std::uint32_t first[257];
  IndexedRecord* records;  // one per record, stored right after this struct
  // For each speed tag that has records: for every wanted speed from -128
  // to 127, the position among the tag's records of the record
  // findNearestRecord gives, or kNoNearestRecord. Null for a speed tag
  // without records.
  const std::uint16_t* nearest[kSpeedTagCount];
};

struct StoreMoves;

}  // namespace kx

// Global, to match the name that the public header declares.
struct DescriptorStore {
  std::uint8_t* data;  // the store's own copy
  std::int32_t size;
  // The first settings record's, read when the store is built.
  kx::ProtocolSettings settings;
  // The whole records of each tag with their header fields, built at load
  // time so that searches neither walk the file nor read headers again; null
  // when memory for it could not be had, and every search then walks.
  kx::RecordIndex* index;
  // The axis tables and the address-free move form (encoding/
  // compiled_frames.h), built once; null without memory or without an
  // index, and every move then uses the encoders.
  kx::StoreMoves* moves;
};

namespace kx {

// Copies length bytes into a new store. Null when memory cannot be had.
DescriptorStore* buildStore(const std::uint8_t* bytes, std::int32_t length);
// For tests and tools; stores that the driver builds live forever.
void destroyStore(DescriptorStore* store);

DescriptorRecord firstRecord(const DescriptorStore* store);
DescriptorRecord nextRecord(const DescriptorStore* store, const DescriptorRecord& record);
// The n-th record of tag in file order (negative n: the first), or none.
// Defined below, inline.
inline DescriptorRecord findRecord(const DescriptorStore* store, std::int32_t tag, std::int32_t n);
// The record of tag whose speed byte equals wantedSpeed, else the nearest
// one of the same sign (the earliest of equally near ones), else none.
DescriptorRecord findNearestRecord(const DescriptorStore* store, std::int32_t tag,
                                   std::int32_t wantedSpeed);
bool hasRecord(const DescriptorStore* store, std::int32_t tag);
std::int32_t countRecords(const DescriptorStore* store, std::int32_t tag);

// The same searches by walking the records, ignoring the index; the index
// must agree with them on every descriptor. Stores without an index use
// them.
DescriptorRecord findRecordLinear(const DescriptorStore* store, std::int32_t tag, std::int32_t n);
DescriptorRecord findNearestRecordLinear(const DescriptorStore* store, std::int32_t tag,
                                         std::int32_t wantedSpeed);
std::int32_t countRecordsLinear(const DescriptorStore* store, std::int32_t tag);

// The record an index entry stands for. The entry was made from a whole
// record and a store's bytes never change, so no framing is read again.
inline DescriptorRecord indexedRecord(const DescriptorStore* store, const IndexedRecord& e) {
  DescriptorRecord r;
  r.start = store->data + e.offset;
  r.offset = e.offset;
  r.headerSize = e.headerSize;
  r.payloadLength = e.payloadLength;
  return r;
}

// Inline: every command and move makes a few of these lookups, and through
// the index each is a handful of loads.
inline DescriptorRecord findRecord(const DescriptorStore* store, std::int32_t tag, std::int32_t n) {
  if (store == nullptr || store->index == nullptr) return findRecordLinear(store, tag, n);
  if (tag < 0 || tag > 255) return DescriptorRecord();
  const RecordIndex* index = store->index;
  const std::uint32_t k = n < 0 ? 0 : static_cast<std::uint32_t>(n);
  if (k >= index->first[tag + 1] - index->first[tag]) return DescriptorRecord();
  return indexedRecord(store, index->records[index->first[tag] + k]);
}

}  // namespace kx

#endif
