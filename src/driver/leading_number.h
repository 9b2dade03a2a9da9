// The leading-number rule for numbers in texts that the host passes:
// optional white space, an optional sign, decimal digits.
#ifndef KXDLL_DRIVER_LEADING_NUMBER_H
#define KXDLL_DRIVER_LEADING_NUMBER_H

#include <cstdint>

namespace kx {

// The number at the start of text; 0 when it has no digits there (or text is
// null). More digits than 32 bits hold saturate at INT32_MIN or INT32_MAX.
std::int32_t readLeadingNumber(const char* text);

// The same, for a text of known length that need not end with a zero byte.
std::int32_t readLeadingNumber(const char* text, std::uint32_t length);

// White space as the C library's isspace knows it in the "C" locale.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace kx

#endif
