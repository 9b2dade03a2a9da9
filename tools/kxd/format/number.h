// The number grammar of the source format: an optional sign, then decimal
// digits without leading zeros, or 0x and hex digits. Nothing else (no
// octal, no underscores, no exponents, no blanks) is a number.
#ifndef KXD_FORMAT_NUMBER_H
#define KXD_FORMAT_NUMBER_H

#include <cstdint>
#include <optional>
#include <string>

namespace kxd {

// The value, or nothing when text is not a number or its magnitude passes
// 2^40 (far beyond every field of a descriptor).
std::optional<std::int64_t> parseNumber(const std::string& text);

}  // namespace kxd

#endif
