// Token generation reads /dev/urandom and falls back to std::random_device,
// which reads the same source where it exists.
#include "serve/token.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace kxd::serve {

std::string generateToken() {
  unsigned char bytes[16] = {};
  bool filled = false;
  if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
    filled = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
  }
  if (!filled) {
    std::random_device device;
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
      std::uint32_t word = device();
      for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool tokensEqual(const std::string& offered, const std::string& expected) {
  // Every byte of expected is looked at whatever offered holds.
  unsigned difference = offered.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    unsigned char a = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0;
    difference |= a ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0 && !expected.empty();
}

}  // namespace kxd::serve
