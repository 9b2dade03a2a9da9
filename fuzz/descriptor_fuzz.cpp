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
  // Every tag that occurs, plus a few that cannot.
  bool seen[256] = {};
  for (kx::DescriptorRecord r = kx::firstRecord(s); r; r = kx::nextRecord(s, r))
    seen[r.tag()] = true;
  for (std::int32_t tag = -1; tag <= 256; ++tag) {
    if (tag >= 0 && tag <= 255 && !seen[tag] && tag != 3 && tag != 16) continue;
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
  const int codes[] = {INT_MIN, -1, 0,  2,  3,   15,  16,  17,  18,  19,  20,
                       31,      32, 33, 35, 47,  48,  63,  64,  65,  69,  70,
                       72,      79, 80, 96, 101, 102, 103, 104, 105, 111, 272};
  const int arguments[] = {INT_MIN, -1, 0, 1, 2, 99, 256, INT_MAX};
  for (int code : codes) {
    for (int argument : arguments) kxdll_execute(instance, code, argument);
  }
  unsigned char small[3];
  kx::encodeCommand(instance->store, 70, 1, small, 3);
  kx::encodeCommand(instance->store, 3, 0, small, 0);
  const int speeds[] = {INT_MIN, -50, 0, 1, INT_MAX};
  for (int pan : speeds) {
    for (int tilt : speeds) {
      for (int zoom : speeds) kxdll_movePtz(instance, pan, tilt, zoom);
    }
  }
  unsigned char moveFrame[64];
  kx_encodePtz(instance->store, 1, 0, 0, moveFrame, 5);
  kx_encodePtz(instance->store, 0, 0, 0, moveFrame, -3);
  // Twice: the second call registers every radio button again.
  for (int pass = 0; pass < 2; ++pass) kxdll_getCapabilities(instance);
  const char* ids[] = {"0",
                       "0:1",
                       "1:2",
                       "3:0",
                       "7",
                       "255:2",
                       "-1",
                       "ind-",
                       "ind-70",
                       "ind-64",
                       "ind-999999999999",
                       "address",
                       "Address",
                       "",
                       "x",
                       "2147483647:2"};
  const char* values[] = {"", "1", "release", "0", "-5", "99999999999"};
  for (const char* id : ids) {
    for (const char* value : values) kxdll_handleEvent(instance, id, value);
  }
  kxdll_handleEvent(instance, nullptr, nullptr);
  const int indexes[] = {INT_MIN, -5, 0, 1, 2, 999, 1000, 1001, 1002, 1050, INT_MAX};
  for (int index : indexes) {
    int size = -1;
    const unsigned char* bytes = kxdll_getIcon(instance, index, &size);
    if (bytes != nullptr) kxfuzz::consumeFrame(0, const_cast<unsigned char*>(bytes), size);
  }
  kxfuzz::releaseInstance(instance);
  return 0;
}
