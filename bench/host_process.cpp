// The host process's library loading, clock and heap count, for POSIX
// (dlopen, mallinfo2) and Windows (LoadLibrary, the C runtime's heap walk).
#include "host_process.h"

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <malloc.h>

#include <ctime>
#endif

namespace kxbench {

#ifdef _WIN32

// Use library only after a true result, as a failed lookup can leave one pointer set and the other
// null. The module is not unloaded here, so the pointers outlive this call.
bool loadLibrary(const std::string& path, LoadedLibrary& library, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  library.getModelList = reinterpret_cast<decltype(&kxdll_getModelList)>(
      reinterpret_cast<void*>(GetProcAddress(module, "kxdll_getModelList")));
  library.init = reinterpret_cast<decltype(&kxdll_init)>(
      reinterpret_cast<void*>(GetProcAddress(module, "kxdll_init")));
  if (library.getModelList == nullptr || library.init == nullptr) {
    error = path + " lacks kxdll_getModelList or kxdll_init";
    return false;
  }
  return true;
}

std::uint64_t nowNanoseconds() {
  // The counter's frequency is fixed while the system runs, so one query on the first call is
  // enough.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const std::uint64_t f = static_cast<std::uint64_t>(frequency.QuadPart);
  const std::uint64_t t = static_cast<std::uint64_t>(now.QuadPart);
  // Whole seconds and the remainder are scaled apart, because t * 1000000000 would overflow 64
  // bits after about half an hour at 10 MHz. With f = 10000000 and t = 25000001, this gives
  // 2000000000 + 500000100 = 2500000100.
  return t / f * 1000000000u + t % f * 1000000000u / f;
}

// The DLL and this program share the system's C runtime, and with it its
// heap: every block in use, walked.
long long heapInUse() {
  _HEAPINFO entry;
  // A null entry pointer starts the walk at the heap's first block.
  entry._pentry = nullptr;
  long long used = 0;
  int status;
  while ((status = _heapwalk(&entry)) == _HEAPOK)
    if (entry._useflag == _USEDENTRY) used += static_cast<long long>(entry._size);
  // Only _HEAPEND means the walk covered the whole heap; after any other status the partial sum is
  // discarded.
  return status == _HEAPEND ? used : -1;
}

const char* heapMethod() {
  return "_heapwalk: the sizes of the C runtime heap's blocks in use";
}

#else

bool loadLibrary(const std::string& path, LoadedLibrary& library, std::string& error) {
  // Local: the second build's symbols never stand in for the first's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = dlerror();
    return false;
  }
  library.getModelList =
      reinterpret_cast<decltype(&kxdll_getModelList)>(dlsym(handle, "kxdll_getModelList"));
  library.init = reinterpret_cast<decltype(&kxdll_init)>(dlsym(handle, "kxdll_init"));
  if (library.getModelList == nullptr || library.init == nullptr) {
    error = path + " lacks kxdll_getModelList or kxdll_init";
    return false;
  }
  return true;
}

std::uint64_t nowNanoseconds() {
  timespec t;
  // The monotonic clock does not jump when the system time is set, so differences between two
  // readings stay usable.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

long long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so both are
  // needed.
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Keep this text in step with heapInUse above: the report prints it as the meaning of the figures.
const char* heapMethod() {
  return "mallinfo2: uordblks + hblkhd, the bytes of the C heap's chunks in use";
}

#endif

}  // namespace kxbench
