// Hex conversion for test tables.
#include "support/hex.h"

#include <cctype>
#include <stdexcept>

namespace kxtest {

Bytes hex(const std::string& text) {
  Bytes out;
  int pending = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw std::invalid_argument("bad hex: " + text);
    int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    if (pending < 0) {
      pending = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd hex: " + text);
  return out;
}

std::string toHex(const std::uint8_t* bytes, std::size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string toHex(const Bytes& bytes) {
  return toHex(bytes.data(), bytes.size());
}

}  // namespace kxtest
