// Fuzz target: a descriptor from the input, and every way the driver reads
// one: record searches (indexed against linear), commands of every class,
// moves, the capability document, events and icons.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "descriptor/store.h"
#include "encoding/command.h"
#include "kxdll/kxdll.h"
#include "support.h"

namespace {

void compareSearches(const DescriptorStore* s) {
  const std::int32_t ns[] = {INT_MIN, -1, 0, 1, 2, 7};
  const std::int32_t speeds[] = {INT_MIN, -129, -128, -5, -1, 0, 1, 5, 127, 128, INT_MAX};
  for (std::int32_t tag = -1; tag <= 256; ++tag) {
    for (std::int32_t n : ns) {
      if (kx::findRecord(s, tag, n).start != kx::findRecordLinear(s, tag, n).start) std::abort();
    }
    for (std::int32_t v : speeds) {
      if (kx::findNearestRecord(s, tag, v).start != kx::findNearestRecordLinear(s, tag, v).start)
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DriverInstance* instance = kxfuzz::makeInstance(data, size);
  if (instance == nullptr) return 0;
  compareSearches(instance->store);
  const int arguments[] = {INT_MIN, -1, 0, 1, 2, 5, 99, 255, 256, INT_MAX};
  for (int code = -1; code <= 112; ++code) {
    for (int argument : arguments) kxdll_execute(instance, code, argument);
  }
  unsigned char small[3];
  kx::encodeCommand(instance->store, 70, 1, small, 3);
  kx::encodeCommand(instance->store, 3, 0, small, 0);
  kxfuzz::releaseInstance(instance);
  return 0;
}
