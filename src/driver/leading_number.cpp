// Saturating decimal reading for parameter values, element ids and event
// values.
#include "driver/leading_number.h"

#include <climits>

namespace kx {

std::int32_t readLeadingNumber(const char* text, std::uint32_t length) {
  if (text == nullptr) return 0;
  std::uint32_t i = 0;
  while (i < length && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude in 64 bits, stopping it just past the limit.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
  std::int64_t magnitude = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;
    ++i;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t readLeadingNumber(const char* text) {
  // The zero byte is neither white space, nor a sign, nor a digit: the
  // reading stops at it as it would at the end of a counted text.
  return readLeadingNumber(text, 0xFFFFFFFFu);
}

}  // namespace kx
