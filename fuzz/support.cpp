// Fuzz target helpers.
#include "support.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "platform/memory.h"

namespace kxfuzz {

void quietStandardOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
}

DriverInstance* makeInstance(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) size = 65536;
  return kx::createInstance(kx::buildStore(data, static_cast<std::int32_t>(size)), "fuzz", 7,
                            consumeFrame, consumeValue);
}

void releaseInstance(DriverInstance* instance) {
  kx::destroyInstance(instance);
}

static volatile unsigned gSink;

void KXDLL_CALL consumeFrame(std::uint32_t, unsigned char* frame, int length) {
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += frame[i];
  gSink = gSink + sum;
}

void KXDLL_CALL consumeValue(std::uint32_t, const char* id, const char* value) {
  gSink = gSink + static_cast<unsigned>(std::strlen(id) + std::strlen(value));
}

std::int32_t Input::number() {
  std::uint8_t kind = byte();
  switch (kind % 8) {
    case 0: return INT_MIN;
    case 1: return INT_MAX;
    case 2: return -static_cast<std::int32_t>(byte());
    case 3: {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
      return static_cast<std::int32_t>(v);
    }
    default: return static_cast<std::int32_t>(byte()) - 16;
  }
}

char* Input::text(std::size_t max) {
  std::size_t n = byte();
  if (n > max) n = max;
  if (n > size_ - (at_ < size_ ? at_ : size_)) n = at_ < size_ ? size_ - at_ : 0;
  char* t = new char[n + 1];
  if (n) std::memcpy(t, data_ + at_, n);
  t[n] = '\0';
  at_ += n;
  return t;
}

}  // namespace kxfuzz
