// Value bits read back through masks, and the numbers they stand for.
#include "host/value_bits.h"

namespace kxd {

MaskedBits readValueThroughMask(const std::uint8_t* frame, std::int32_t length,
                                std::uint32_t valueBit, kx::ByteView mask) {
  MaskedBits out;
  const std::uint32_t maskBytes = mask.size();
  for (std::uint32_t fromEnd = 0; fromEnd < maskBytes && out.width < 32; ++fromEnd) {
    const std::uint8_t m = mask.at(maskBytes - 1 - fromEnd);
    for (unsigned b = 0; b < 8 && out.width < 32; ++b) {
      if ((m & (1u << b)) == 0) continue;
      const std::uint64_t t = static_cast<std::uint64_t>(valueBit) + 8ull * fromEnd + b;
      const std::uint64_t byteFromEnd = t / 8;
      if (length > 0 && byteFromEnd < static_cast<std::uint64_t>(length)) {
        const std::uint8_t byte = frame[static_cast<std::uint64_t>(length) - 1 - byteFromEnd];
        if (byte & (1u << (t % 8))) out.bits |= 1u << out.width;
      }
      ++out.width;
    }
  }
  return out;
}

namespace {

std::uint32_t widthMask(int width) {
  return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

std::int32_t plusOne(std::int32_t v, bool oneBased) {
  return oneBased ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + 1u) : v;
}

// Packed BCD digits, or nothing when a digit (or the part of the top digit
// that the width holds) is above 9.
bool readBcd(std::uint32_t bits, int width, std::int32_t& out) {
  std::int64_t value = 0;
  std::int64_t scale = 1;
  for (int shift = 0; shift < width && shift < 32; shift += 4) {
    const std::uint32_t digit = (bits >> shift) & 15u;
    if (digit > 9) return false;
    value += digit * scale;
    scale *= 10;
  }
  if (value > INT32_MAX) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

std::vector<std::int32_t> valuesForBits(std::uint32_t bits, int width, bool bcd, bool oneBased) {
  std::vector<std::int32_t> values;
  const std::uint32_t all = widthMask(width);
  bits &= all;
  if (!bcd) {
    values.push_back(plusOne(static_cast<std::int32_t>(bits), oneBased));
    // A field of all ones is also what -1 leaves, the 0 of a one-based field.
    if (width > 0 && width < 32 && bits == all) values.push_back(plusOne(-1, oneBased));
    return values;
  }
  std::int32_t v = 0;
  if (readBcd(bits, width, v)) values.push_back(plusOne(v, oneBased));
  // A negative value's remainders are negative: its lowest digit d (-9 to
  // -1) leaves 16 + d, and every bit above it is one.
  if (width > 4 && (bits | 15u) == all && (bits & 15u) >= 7)
    values.push_back(plusOne(static_cast<std::int32_t>(bits & 15u) - 16, oneBased));
  if (width > 0 && width <= 4 && bits == all) values.push_back(plusOne(-1, oneBased));
  return values;
}

std::vector<std::uint32_t> bitsWithFreeOnes(std::uint32_t bits, std::uint32_t free) {
  free &= bits;
  int count = 0;
  for (std::uint32_t f = free; f != 0; f &= f - 1) ++count;
  if (count > 8) return {bits};
  std::vector<std::uint32_t> out;
  // Every subset of free, the empty one first: a template's ones most
  // likely stand alone, with none of the value's own under them.
  std::uint32_t sub = 0;
  do {
    out.push_back((bits & ~free) | sub);
    sub = (sub - free) & free;
  } while (sub != 0);
  return out;
}

}  // namespace kxd
