// Frame checksums through the one checksum plan, and BCD conversion.
#include "encoding/settings.h"

#include "encoding/frame_finish.h"

namespace kx {

int applyChecksum(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length) {
  const ChecksumRule rule = checksumRuleOf(store->settings);
  if (rule.checksumClass == kChecksumNone) return 0;
  if (!rule.known()) return -1;
  closeFrame(checksumPlanOf(store->settings), frame, length);
  return 0;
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
