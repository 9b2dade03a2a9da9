// Fuzz target: parameter texts, event ids and values, and device addresses
// against a few fixed descriptors with address fields of every kind.
#include <cstdint>

#include "driver/parameters.h"
#include "kxdll/kxdll.h"
#include "support.h"

namespace {

// Address fields: one byte, two bytes one-based, BCD, the widest span, none.
const std::uint8_t kOneByte[] = {0x01, 0x05, 0x10, 0x00, 0x20, 0x00, 0x00, 0x40, 0x03,
                                 0x0F, 0xF8, 0xFF, 0x20, 0x03, 0xFF, 0x00, 0x00};
const std::uint8_t kTwoBytes[] = {0x40, 0x04, 0x8F, 0xF0, 0x00, 0xFF, 0x20, 0x03, 0xFF, 0x00, 0x00};
const std::uint8_t kBcd[] = {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40,
                             0x04, 0x0F, 0xF0, 0xFF, 0xFF, 0x20, 0x01, 0xAA};
const std::uint8_t kWidest[] = {0x40, 0x03, 0x08, 0x00, 0xFF, 0x20, 0x02, 0x01, 0x02};
const std::uint8_t kNone[] = {0x20, 0x02, 0x01, 0x02};

struct Fixed {
  const std::uint8_t* bytes;
  std::size_t size;
};
const Fixed kDescriptors[] = {{kOneByte, sizeof kOneByte},
                              {kTwoBytes, sizeof kTwoBytes},
                              {kBcd, sizeof kBcd},
                              {kWidest, sizeof kWidest},
                              {kNone, sizeof kNone}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kxfuzz::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kxfuzz::Input in(data, size);
  const Fixed& d = kDescriptors[in.byte() % (sizeof kDescriptors / sizeof kDescriptors[0])];
  DriverInstance* instance = kxfuzz::makeInstance(d.bytes, d.size);
  if (instance == nullptr) return 0;
  char* params = in.text(4096);
  kx::applyParameters(instance, params);
  delete[] params;
  kxdll_execute(instance, 32, 0);
  while (!in.empty()) {
    if (in.byte() % 2 == 0) {
      kx::setDeviceAddress(instance, in.number());
    } else {
      char* id = in.text(300);
      char* value = in.text(300);
      kxdll_handleEvent(instance, id, value);
      delete[] id;
      delete[] value;
    }
    kxdll_execute(instance, 32, 0);
  }
  kxfuzz::releaseInstance(instance);
  return 0;
}
