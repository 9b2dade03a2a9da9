// Heap access for the whole core, with the counters that tests read.
// The counters are atomic: hosts may drive different instances from
// different threads, and every allocation counts. Constant-initialised to
// zero: loading the library runs no constructor.
#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kx {
namespace {
std::atomic<std::uint64_t> gCount{0};
std::atomic<std::uint64_t> gFailAt{0};  // absolute count at which to fail; 0 = never
std::atomic<std::int64_t> gLive{0};

bool shouldFail() {
  const std::uint64_t count = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
  std::uint64_t at = gFailAt.load(std::memory_order_relaxed);
  // Only the allocation that reaches the mark fails, and only once.
  return at != 0 && count == at && gFailAt.compare_exchange_strong(at, 0);
}
}  // namespace

void* allocate(std::size_t size) {
  if (shouldFail()) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* allocateZeroed(std::size_t size) {
  if (shouldFail()) return nullptr;
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p) gLive.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void* reallocate(void* block, std::size_t size) {
  if (block == nullptr) return allocate(size);
  if (shouldFail()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void release(void* block) {
  if (block == nullptr) return;
  gLive.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

namespace testing {
std::uint64_t allocationCount() {
  return gCount.load(std::memory_order_relaxed);
}
void failAllocation(std::uint64_t n) {
  gFailAt.store(n == 0 ? 0 : gCount.load(std::memory_order_relaxed) + n);
}
std::int64_t liveBlocks() {
  return gLive.load(std::memory_order_relaxed);
}
}  // namespace testing

}  // namespace kx
