// Whole-head reads built on the platform's file primitives.
#include "platform/platform.h"

namespace kx {
namespace platform {

std::int32_t readFileHead(const char* path, std::uint8_t* buffer, std::int32_t capacity) {
  File* file = openFile(path);
  if (file == nullptr) return -1;
  std::int32_t total = 0;
  while (total < capacity) {
    std::int32_t n = readFile(file, buffer + total, capacity - total);
    if (n <= 0) break;  // end of file, or a read error: keep what was read
    total += n;
  }
  closeFile(file);
  return total;
}

}  // namespace platform
}  // namespace kx
