// A recording host for tests: callbacks that keep every frame sent and
// every element value set, per context value.
#ifndef KXTEST_HOST_H
#define KXTEST_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kxdll/kxdll.h"
#include "support/hex.h"

namespace kxtest {

struct SentFrame {
  std::uint32_t context;
  Bytes bytes;
};

struct ElementValue {
  std::uint32_t context;
  std::string id;
  std::string value;
};

// All calls the driver made of the recording callbacks, in order.
struct Recorder {
  std::vector<SentFrame> frames;
  std::vector<ElementValue> values;
  void clear() {
    frames.clear();
    values.clear();
  }
  // The frames as hex texts, for comparing with tables.
  std::vector<std::string> frameHex() const;
};

Recorder& recorder();

struct InstanceDeleter {
  void operator()(DriverInstance* i) const;
};
// Owns an instance for the length of a test.
using InstancePtr = std::unique_ptr<DriverInstance, InstanceDeleter>;

void KXDLL_CALL recordFrame(std::uint32_t context, unsigned char* frame, int length);
void KXDLL_CALL recordValue(std::uint32_t context, const char* id, const char* value);

}  // namespace kxtest

#endif
