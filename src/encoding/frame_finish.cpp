// The settings record's checksum rule as a checksum plan, and frame words
// built from bytes.
#include "encoding/frame_finish.h"

namespace kx {

ChecksumPlan checksumPlanOf(const ProtocolSettings& settings) {
  const ChecksumRule rule = checksumRuleOf(settings);
  ChecksumPlan c{};
  c.first = rule.first;
  c.tail = rule.tail;
  if (!rule.known()) {
    c.kind = kChecksumNone;
    c.keepByte = true;
    c.keepBits = 0xFF;
    return c;
  }
  c.kind = rule.checksumClass;
  // Plain, inverted, negated (inverted plus one), or the byte kept.
  c.flip = rule.form == kChecksumInverted || rule.form == kChecksumNegated ? 0xFF : 0x00;
  c.add = rule.form == kChecksumNegated ? 1 : 0;
  c.keepByte = rule.form == kChecksumKept;
  c.keepBits = rule.clearBit7 ? 0x7F : 0xFF;
  return c;
}

std::uint64_t rangeWordOf(const ChecksumPlan& c, std::uint32_t length) {
  const std::int32_t end = static_cast<std::int32_t>(length) - c.tail - 1;
  std::uint64_t range = 0;
  for (std::int32_t i = c.first; i < end && i < static_cast<std::int32_t>(length); ++i)
    range |= std::uint64_t{0xFF} << (8 * (static_cast<std::int32_t>(length) - 1 - i));
  return range;
}

std::uint64_t frameWordOf(const std::uint8_t* frame, std::uint32_t length) {
  std::uint64_t w = 0;
  for (std::uint32_t k = 0; k < length; ++k) w = w << 8 | frame[k];
  return w;
}

}  // namespace kx
