// Fuzz target: a descriptor from the input, and every way the driver reads
// one: record searches (indexed against linear), compiled frames against the
// encoders, commands of every class,
// moves, the capability document, events and icons, steered by the input.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "descriptor/store.h"
#include "encoding/command.h"
#include "frame_compare.h"
#include "kxdll/kxdll.h"
#include "support.h"

namespace {

// Reads the input's last bytes backwards to choose arguments, speeds and
// the tag compared, so each run stays short and the fuzzer, not a fixed
// cross product, explores the combinations.
class Steer {
 public:
  Steer(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
  std::uint8_t byte() { return left_ > 0 ? data_[--left_] : 0; }
  static std::uint8_t next(void* self) { return static_cast<Steer*>(self)->byte(); }
  template <typename T, std::size_t N>
  T pick(const T (&choices)[N]) {
    return choices[byte() % N];
  }

 private:
  const std::uint8_t* data_;
  std::size_t left_;
};

// Indexed and linear searches for one tag must give the same record.
void compareSearches(const DescriptorStore* s, std::int32_t tag, Steer& steer) {
  // Occurrences and speeds beyond the usual range, and ones the input names.
  const std::int32_t farNs[] = {INT_MIN, -1, 2, 7};
  const std::int32_t ns[] = {0, 1, steer.pick(farNs), steer.byte() % 8};
  const std::int32_t farSpeeds[] = {INT_MIN, -129, 128, INT_MAX};
  const std::int32_t speeds[] = {steer.pick(farSpeeds), static_cast<std::int8_t>(steer.byte()),
                                 static_cast<std::int8_t>(steer.byte())};
  for (std::int32_t n : ns) {
    if (kx::findRecord(s, tag, n).start != kx::findRecordLinear(s, tag, n).start) std::abort();
  }
  for (std::int32_t v : speeds) {
    if (kx::findNearestRecord(s, tag, v).start != kx::findNearestRecordLinear(s, tag, v).start)
      std::abort();
  }
  if (kx::hasRecord(s, tag) != static_cast<bool>(kx::findRecordLinear(s, tag, 0))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DriverInstance* instance = kxfuzz::makeInstance(data, size);
  if (instance == nullptr) return 0;
  Steer steer(data, size);
  // The tag of the first record, one the input names (a speed tag half of
  // the time) and ones outside the tag range.
  const kx::DescriptorRecord first = kx::firstRecord(instance->store);
  const std::uint8_t named = steer.byte();
  const std::int32_t tags[] = {first ? first.tag() : 3,
                               named % 2 ? named : kx::kFirstSpeedTag + named / 2 % 16, -1, 256};
  for (std::int32_t tag : tags) compareSearches(instance->store, tag, steer);
  // The compiled frames must give what the encoders give, on every input.
  kxfuzz::compareProducers(instance, &Steer::next, &steer);
  const int codes[] = {INT_MIN, -1, 0,  2,  3,   15,  16,  17,  18,  19,  20,
                       31,      32, 33, 35, 47,  48,  63,  64,  65,  69,  70,
                       72,      79, 80, 96, 101, 102, 103, 104, 105, 111, 272};
  const int arguments[] = {INT_MIN, -1, 0, 1, 2, 99, 256, INT_MAX};
  for (int code : codes) kxdll_execute(instance, code, steer.pick(arguments));
  unsigned char small[3];
  kx::encodeCommand(instance->store, 70, 1, small, 3);
  kx::encodeCommand(instance->store, 3, 0, small, 0);
  const int speeds[] = {INT_MIN, -100, -50, -1, 0, 1, 33, 100, INT_MAX};
  for (int move = 0; move < 4; ++move)
    kxdll_movePtz(instance, steer.pick(speeds), steer.pick(speeds), steer.pick(speeds));
  kxdll_movePtz(instance, 0, 0, 0);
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
  for (const char* id : ids) kxdll_handleEvent(instance, id, steer.pick(values));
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
