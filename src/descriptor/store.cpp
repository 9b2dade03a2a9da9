// Building a store and searching its records. A record whose header or
// payload runs past the data ends every walk: nothing is read or handed out
// from a cut record.
#include "descriptor/store.h"

#include <cstdint>
#include <cstring>

#include "encoding/compiled_frames.h"
#include "platform/memory.h"

namespace kx {

namespace {

std::uint32_t dataSize(const DescriptorStore* store) {
  return store->size > 0 ? static_cast<std::uint32_t>(store->size) : 0;
}

DescriptorRecord recordOf(const DescriptorStore* store, std::uint32_t offset) {
  return recordAt(store->data, dataSize(store), offset);
}

// A speed byte's distance is below 999 by construction; the constant keeps
// the first candidate rule of the search.
constexpr std::int32_t kNoDistance = 999;

// The nearest-speed rule over the records of one tag, offered in file order;
// the linear walk and the index offer the same speed bytes.
struct NearestSearch {
  std::int32_t wanted;
  std::int32_t bestDistance = kNoDistance;

  // Returns true when this record becomes the best one so far; *exact is
  // set when it matches exactly and the search is over.
  bool offer(bool hasSpeed, std::int32_t s, bool* exact) {
    if (!hasSpeed) return false;  // no speed byte
    if (s == wanted) {
      *exact = true;
      return true;
    }
    if (wanted == 0 || s == 0 || (s > 0) != (wanted > 0)) return false;
    std::int32_t d = s > wanted ? s - wanted : wanted - s;
    if (d >= bestDistance) return false;
    bestDistance = d;
    return true;
  }
};

std::int32_t clampSpeed(std::int32_t v) {
  return v < -128 ? -128 : v > 127 ? 127 : v;
}

// Fills table (256 entries, wanted speed -128 at 0) with positions from
// begin for the records records[begin] .. records[end - 1] of one tag, by the rule of
// NearestSearch: the first record of the wanted speed, else of the speeds
// of the same sign (never 0) the nearest ones, the earlier record of the
// two equally near speeds; none for 0 without a speed-0 record.
void fillNearestTable(const IndexedRecord* records, std::uint32_t begin, std::uint32_t end,
                      std::uint16_t* table) {
  // firstOf[s + 128]: the first record with speed byte s.
  std::uint16_t firstOf[256];
  for (std::uint16_t& f : firstOf) f = kNoNearestRecord;
  for (std::uint32_t i = begin; i < end; ++i) {
    const IndexedRecord& e = records[i];
    if (e.hasSpeed && firstOf[e.speed + 128] == kNoNearestRecord)
      firstOf[e.speed + 128] = static_cast<std::uint16_t>(i - begin);
  }
  table[128] = firstOf[128];
  // Each sign on its own: from -128 to -1, and from 1 to 127. below[k] is
  // the nearest present speed at or below k + low, above[k] at or above.
  const int ranges[2][2] = {{-128, -1}, {1, 127}};
  for (const auto& range : ranges) {
    const int low = range[0], high = range[1];
    int below[128], above[128];
    int last = 999;  // no speed yet
    for (int s = low; s <= high; ++s) {
      if (firstOf[s + 128] != kNoNearestRecord) last = s;
      below[s - low] = last;
    }
    last = 999;
    for (int s = high; s >= low; --s) {
      if (firstOf[s + 128] != kNoNearestRecord) last = s;
      above[s - low] = last;
    }
    for (int w = low; w <= high; ++w) {
      const int b = below[w - low], a = above[w - low];
      std::uint16_t pick = kNoNearestRecord;
      if (b != 999 && a != 999) {
        const int db = w - b, da = a - w;
        const std::uint16_t fb = firstOf[b + 128], fa = firstOf[a + 128];
        pick = db < da ? fb : da < db ? fa : fb < fa ? fb : fa;
      } else if (b != 999) {
        pick = firstOf[b + 128];
      } else if (a != 999) {
        pick = firstOf[a + 128];
      }
      table[w + 128] = pick;
    }
  }
}

void buildIndex(DescriptorStore* store) {
  std::uint32_t counts[256] = {};
  std::uint32_t total = 0;
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r)) {
    ++counts[r.tag()];
    ++total;
  }
  std::uint32_t tables = 0;
  for (int t = kFirstSpeedTag; t < kFirstSpeedTag + kSpeedTagCount; ++t) tables += counts[t] > 0;
  // One block: the index, its records, then the nearest-speed tables. A
  // store too large for that block's size to be counted walks instead.
  const std::size_t fixed = sizeof(RecordIndex) + sizeof(std::uint16_t) * 256 * tables;
  if (total > (SIZE_MAX - fixed) / sizeof(IndexedRecord)) return;
  const std::size_t bytes = fixed + sizeof(IndexedRecord) * total;
  RecordIndex* index = static_cast<RecordIndex*>(allocate(bytes));
  if (index == nullptr) return;  // searches walk instead
  index->records = reinterpret_cast<IndexedRecord*>(index + 1);
  std::uint32_t fill[256];
  std::uint32_t at = 0;
  for (int t = 0; t < 256; ++t) {
    index->first[t] = at;
    fill[t] = at;
    at += counts[t];
  }
  index->first[256] = at;
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r)) {
    IndexedRecord& e = index->records[fill[r.tag()]++];
    const ByteView p = r.payload();
    e.offset = r.offset;
    e.payloadLength = r.payloadLength;
    e.headerSize = static_cast<std::uint8_t>(r.headerSize);
    e.hasSpeed = !p.empty();
    e.speed = static_cast<std::int8_t>(p.at(0));
  }
  std::uint16_t* table = reinterpret_cast<std::uint16_t*>(index->records + total);
  for (int k = 0; k < kSpeedTagCount; ++k) {
    const int t = kFirstSpeedTag + k;
    index->nearest[k] = nullptr;
    if (counts[t] == 0) continue;
    fillNearestTable(index->records, index->first[t], index->first[t + 1], table);
    index->nearest[k] = table;
    table += 256;
  }
  store->index = index;
}

}  // namespace

DescriptorStore* buildStore(const std::uint8_t* bytes, std::int32_t length) {
  if (length < 0 || (length > 0 && bytes == nullptr)) length = 0;
  DescriptorStore* store = static_cast<DescriptorStore*>(allocateZeroed(sizeof(DescriptorStore)));
  if (store == nullptr) return nullptr;
  store->data = static_cast<std::uint8_t*>(allocate(static_cast<std::size_t>(length)));
  if (store->data == nullptr) {
    release(store);
    return nullptr;
  }
  if (length > 0) std::memcpy(store->data, bytes, static_cast<std::size_t>(length));
  store->size = length;
  buildIndex(store);
  store->settings = readSettings(findRecord(store, kSettingsTag, 0));
  store->moves = compileStoreMoves(store);
  return store;
}

void destroyStore(DescriptorStore* store) {
  if (store == nullptr) return;
  release(store->moves);
  release(store->index);
  release(store->data);
  release(store);
}

DescriptorRecord firstRecord(const DescriptorStore* store) {
  if (store == nullptr) return DescriptorRecord();
  return recordOf(store, 0);
}

DescriptorRecord nextRecord(const DescriptorStore* store, const DescriptorRecord& record) {
  if (store == nullptr || !record) return DescriptorRecord();
  return recordOf(store, record.end());
}

DescriptorRecord findRecordLinear(const DescriptorStore* store, std::int32_t tag, std::int32_t n) {
  if (store == nullptr || tag < 0 || tag > 255) return DescriptorRecord();
  std::int64_t left = n < 0 ? 0 : n;
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r)) {
    if (r.tag() == tag && left-- == 0) return r;
  }
  return DescriptorRecord();
}

DescriptorRecord findNearestRecordLinear(const DescriptorStore* store, std::int32_t tag,
                                         std::int32_t wantedSpeed) {
  if (store == nullptr || tag < 0 || tag > 255) return DescriptorRecord();
  NearestSearch search{clampSpeed(wantedSpeed)};
  DescriptorRecord best;
  bool exact = false;
  for (DescriptorRecord r = firstRecord(store); r && !exact; r = nextRecord(store, r)) {
    if (r.tag() != tag) continue;
    const ByteView p = r.payload();
    if (search.offer(!p.empty(), static_cast<std::int8_t>(p.at(0)), &exact)) best = r;
  }
  return best;
}

DescriptorRecord findNearestRecord(const DescriptorStore* store, std::int32_t tag,
                                   std::int32_t wantedSpeed) {
  if (store == nullptr || store->index == nullptr)
    return findNearestRecordLinear(store, tag, wantedSpeed);
  if (tag < 0 || tag > 255) return DescriptorRecord();
  const RecordIndex* index = store->index;
  if (tag >= kFirstSpeedTag && tag < kFirstSpeedTag + kSpeedTagCount) {
    const std::uint16_t* table = index->nearest[tag - kFirstSpeedTag];
    if (table == nullptr) return DescriptorRecord();  // no record of the tag
    const std::uint16_t i = table[clampSpeed(wantedSpeed) + 128];
    return i == kNoNearestRecord ? DescriptorRecord()
                                 : indexedRecord(store, index->records[index->first[tag] + i]);
  }
  NearestSearch search{clampSpeed(wantedSpeed)};
  const IndexedRecord* best = nullptr;
  bool exact = false;
  const IndexedRecord* end = index->records + index->first[tag + 1];
  for (const IndexedRecord* e = index->records + index->first[tag]; e != end && !exact; ++e) {
    if (search.offer(e->hasSpeed, e->speed, &exact)) best = e;
  }
  return best != nullptr ? indexedRecord(store, *best) : DescriptorRecord();
}

bool hasRecord(const DescriptorStore* store, std::int32_t tag) {
  if (store == nullptr || store->index == nullptr)
    return static_cast<bool>(findRecord(store, tag, 0));
  return tag >= 0 && tag <= 255 && store->index->first[tag + 1] != store->index->first[tag];
}

std::int32_t countRecordsLinear(const DescriptorStore* store, std::int32_t tag) {
  if (store == nullptr || tag < 0 || tag > 255) return 0;
  std::int32_t count = 0;
  for (DescriptorRecord r = firstRecord(store); r; r = nextRecord(store, r))
    if (r.tag() == tag) ++count;
  return count;
}

std::int32_t countRecords(const DescriptorStore* store, std::int32_t tag) {
  if (store == nullptr || store->index == nullptr) return countRecordsLinear(store, tag);
  if (tag < 0 || tag > 255) return 0;
  return static_cast<std::int32_t>(store->index->first[tag + 1] - store->index->first[tag]);
}

}  // namespace kx
