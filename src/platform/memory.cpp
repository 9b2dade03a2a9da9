// Heap access for the whole core, with the counters that tests read.
// Plain globals, zero-initialised: loading the library runs no constructor.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

namespace kx {
namespace {
std::uint64_t gCount;
std::uint64_t gFailAt;  // absolute count at which to fail; 0 = never
std::int64_t gLive;

bool shouldFail() {
  ++gCount;
  if (gFailAt != 0 && gCount == gFailAt) {
    gFailAt = 0;
    return true;
  }
  return false;
}
}  // namespace

void* allocate(std::size_t size) {
  if (shouldFail()) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) ++gLive;
  return p;
}

void* allocateZeroed(std::size_t size) {
  if (shouldFail()) return nullptr;
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p) ++gLive;
  return p;
}

void* reallocate(void* block, std::size_t size) {
  if (block == nullptr) return allocate(size);
  if (shouldFail()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void release(void* block) {
  if (block == nullptr) return;
  --gLive;
  std::free(block);
}

namespace testing {
std::uint64_t allocationCount() {
  return gCount;
}
void failAllocation(std::uint64_t n) {
  gFailAt = n == 0 ? 0 : gCount + n;
}
std::int64_t liveBlocks() {
  return gLive;
}
}  // namespace testing

}  // namespace kx
