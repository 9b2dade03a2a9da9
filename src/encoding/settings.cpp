// Frame checksums (none, XOR, sum; plain, inverted, negated or kept; bit 7
// optionally cleared) and BCD conversion.
#include "encoding/settings.h"

namespace kx {
namespace {

// Most frames are a few bytes long. Up to twelve bytes are folded in by a
// switch that falls through: compilers leave it as it is, whereas a plain
// loop is vectorised with a set-up that costs more than such a frame.
template <class Op>
std::uint8_t fold(const std::uint8_t* frame, std::int32_t first, std::int32_t end, Op op) {
  const std::uint8_t* p = frame + first;
  std::uint32_t acc = 0;
  switch (end - first) {
    case 12: acc = op(acc, p[11]); [[fallthrough]];
    case 11: acc = op(acc, p[10]); [[fallthrough]];
    case 10: acc = op(acc, p[9]); [[fallthrough]];
    case 9: acc = op(acc, p[8]); [[fallthrough]];
    case 8: acc = op(acc, p[7]); [[fallthrough]];
    case 7: acc = op(acc, p[6]); [[fallthrough]];
    case 6: acc = op(acc, p[5]); [[fallthrough]];
    case 5: acc = op(acc, p[4]); [[fallthrough]];
    case 4: acc = op(acc, p[3]); [[fallthrough]];
    case 3: acc = op(acc, p[2]); [[fallthrough]];
    case 2: acc = op(acc, p[1]); [[fallthrough]];
    case 1: acc = op(acc, p[0]); return static_cast<std::uint8_t>(acc);
    default: break;
  }
  for (std::int32_t i = first; i < end; ++i) acc = op(acc, frame[i]);
  return static_cast<std::uint8_t>(acc);
}

std::uint8_t xorOf(const std::uint8_t* frame, std::int32_t first, std::int32_t end) {
  return fold(frame, first, end, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

std::uint8_t sumOf(const std::uint8_t* frame, std::int32_t first, std::int32_t end) {
  return fold(frame, first, end, [](std::uint32_t a, std::uint32_t b) { return a + b; });
}

}  // namespace

int applyChecksum(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length) {
  const ChecksumRule rule = checksumRuleOf(store->settings);
  if (rule.checksumClass == kChecksumNone) return 0;
  if (!rule.known()) return -1;
  if (length < 1) return 0;  // no checksum byte to write

  const std::int32_t end = length - rule.tail - 1;
  closeChecksum(rule, foldChecksum(rule.checksumClass, frame, rule.first, end), frame[length - 1]);
  return 0;
}

std::uint8_t foldChecksum(std::uint8_t checksumClass, const std::uint8_t* frame, std::int32_t first,
                          std::int32_t end) {
  return checksumClass == kChecksumXor ? xorOf(frame, first, end) : sumOf(frame, first, end);
}

std::uint32_t bcdEncode(std::int32_t value) {
  std::uint32_t result = 0;
  std::int32_t v = value;
  for (int k = 0; k < 8; ++k) {
    std::int32_t digit = v % 10;  // truncated: carries the sign of v
    result |= static_cast<std::uint32_t>(digit) << (4 * k);
    v /= 10;
  }
  return result;
}

}  // namespace kx
