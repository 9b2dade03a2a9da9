// The one door through which the core takes heap memory.
// Tests can count allocations and make a chosen one fail; the shipped
// library never exports the hook.
#ifndef KXDLL_PLATFORM_MEMORY_H
#define KXDLL_PLATFORM_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace kx {

// Returns size bytes (size 0 gives a valid 1-byte block), or null.
void* allocate(std::size_t size);
// Like allocate, the bytes set to zero.
void* allocateZeroed(std::size_t size);
// Grows or shrinks a block from allocate; null when it cannot (the old
// block is then still valid).
void* reallocate(void* block, std::size_t size);
void release(void* block);

namespace testing {
// Number of allocations (allocate, allocateZeroed, reallocate) so far.
std::uint64_t allocationCount();
// Makes the n-th allocation from now fail (1 = the next one); 0 turns it
// off. Only that one fails; the ones after it succeed again.
void failAllocation(std::uint64_t n);
// Number of blocks handed out and not yet released.
std::int64_t liveBlocks();
}  // namespace testing

}  // namespace kx

#endif
