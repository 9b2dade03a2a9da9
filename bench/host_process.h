// What kxdll_instance_bench needs of its own process, which plays the
// host: a build of the shared library loaded from its file with the entry
// points it times, a monotonic clock, and the bytes the C heap has in use.
#ifndef KXDLL_BENCH_HOST_PROCESS_H
#define KXDLL_BENCH_HOST_PROCESS_H

#include <cstdint>
#include <string>

#include "kxdll/kxdll.h"

namespace kxbench {

struct LoadedLibrary {
  decltype(&kxdll_getModelList) getModelList = nullptr;
  decltype(&kxdll_init) init = nullptr;
};

// Loads the library file at path (a second build of the same library
// loads beside the first: each keeps its own catalogue). False, with the
// reason in error, when it or an entry point cannot be had.
bool loadLibrary(const std::string& path, LoadedLibrary& library, std::string& error);

// Nanoseconds from an arbitrary start.
std::uint64_t nowNanoseconds();

// Bytes that the C heap has handed out and not taken back (malloc, calloc,
// realloc; the allocator's own bookkeeping per block included), or -1 where
// the platform gives no count. What the allocator says, not a hook: both
// builds of the library are counted the same way.
long long heapInUse();

// How heapInUse counts, for the report.
const char* heapMethod();

}  // namespace kxbench

#endif
