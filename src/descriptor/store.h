// One descriptor in memory: its bytes, the protocol settings chosen when it
// was built, and the record searches every other subsystem uses.
#ifndef KXDLL_DESCRIPTOR_STORE_H
#define KXDLL_DESCRIPTOR_STORE_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

// The settings record's five fields, copied out of the first tag-1 record
// when the store is built; bytes that a short record lacks read as 0.
struct ProtocolSettings {
  std::uint8_t checksumRange;
  std::uint8_t reserved1;
  std::uint8_t checksumMode;
  std::uint8_t reserved3;
  std::uint8_t valueFlags;
};

struct RecordIndex;

}  // namespace kx

// Global, to match the name that the public header declares.
struct DescriptorStore {
  std::uint8_t* data;  // the store's own copy
  std::int32_t size;
  kx::ProtocolSettings settings;
  // Offsets of the records of each tag, built at load time so that searches
  // do not walk the file; null when memory for it could not be had, and
  // every search then walks linearly.
  kx::RecordIndex* index;
};

namespace kx {

// Copies length bytes into a new store. Null when memory cannot be had.
DescriptorStore* buildStore(const std::uint8_t* bytes, std::int32_t length);
// For tests and tools; stores that the driver builds live forever.
void destroyStore(DescriptorStore* store);

DescriptorRecord firstRecord(const DescriptorStore* store);
DescriptorRecord nextRecord(const DescriptorStore* store, const DescriptorRecord& record);
// The n-th record of tag in file order (negative n: the first), or none.
DescriptorRecord findRecord(const DescriptorStore* store, std::int32_t tag, std::int32_t n);
// The record of tag whose speed byte equals wantedSpeed, else the nearest
// one of the same sign (the earliest of equally near ones), else none.
DescriptorRecord findNearestRecord(const DescriptorStore* store, std::int32_t tag,
                                   std::int32_t wantedSpeed);
bool hasRecord(const DescriptorStore* store, std::int32_t tag);
std::int32_t countRecords(const DescriptorStore* store, std::int32_t tag);

// The same searches by walking the records, ignoring the index; the index
// must agree with them on every descriptor.
DescriptorRecord findRecordLinear(const DescriptorStore* store, std::int32_t tag, std::int32_t n);
DescriptorRecord findNearestRecordLinear(const DescriptorStore* store, std::int32_t tag,
                                         std::int32_t wantedSpeed);

}  // namespace kx

#endif
