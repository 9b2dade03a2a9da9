// Parsing the source format's numbers.
#include "format/number.h"

namespace kxd {

std::optional<std::int64_t> parseNumber(const std::string& text) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 40;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (text.size() - i > 1 && text[i] == '0') {
    return std::nullopt;  // a leading zero would read as octal elsewhere
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > kLimit) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace kxd
