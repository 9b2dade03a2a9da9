// Hex byte strings of the source format.
#include "format/bytes.h"

namespace kxd {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::optional<Bytes> parseHex(const std::string& text, std::string* error) {
  Bytes out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    std::string group = text.substr(start, i - start);
    for (char c : group) {
      if (hexDigit(c) < 0) {
        *error = "'" + group + "' is not hex: write bytes as hex digit pairs, like \"FF 01\"";
        return std::nullopt;
      }
    }
    if (group.size() % 2 != 0) {
      *error = "'" + group + "' has an odd number of hex digits: each byte is two digits";
      return std::nullopt;
    }
    for (std::size_t k = 0; k < group.size(); k += 2)
      out.push_back(static_cast<std::uint8_t>(hexDigit(group[k]) * 16 + hexDigit(group[k + 1])));
  }
  return out;
}

std::string formatHex(const std::uint8_t* bytes, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

std::string formatHex(const Bytes& bytes) {
  return formatHex(bytes.data(), bytes.size());
}

}  // namespace kxd
