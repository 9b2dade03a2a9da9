// The settings record (tag 1) read in one place: its five bytes, the
// checksum rule they give (class, covered bytes, form, bit 7) and the BCD
// flag of values. The encoders, the plans and every tool decode them here.
#ifndef KXDLL_DESCRIPTOR_SETTINGS_RECORD_H
#define KXDLL_DESCRIPTOR_SETTINGS_RECORD_H

#include <cstdint>

#include "descriptor/record.h"

namespace kx {

constexpr std::int32_t kSettingsTag = 1;
// Bytes of a whole settings record.
constexpr std::uint32_t kSettingsLength = 5;

// The settings record's five fields as they stand; bytes that a short
// record lacks read as 0, and a descriptor without one has all five 0.
struct ProtocolSettings {
  std::uint8_t checksumRange;
  std::uint8_t reserved1;
  std::uint8_t checksumMode;
  std::uint8_t reserved3;
  std::uint8_t valueFlags;
};

ProtocolSettings readSettings(const DescriptorRecord& record);

// Checksum classes (the high nibble of checksumMode); the others (3 to 15)
// are none the driver knows, and it then writes no checksum.
enum ChecksumClass : std::uint8_t { kChecksumNone = 0, kChecksumXor = 1, kChecksumSum = 2 };

// How the folded value becomes the checksum byte (checksumMode's low bits).
enum ChecksumForm : std::uint8_t {
  kChecksumPlain = 0,
  kChecksumInverted = 1,
  kChecksumNegated = 2,
  kChecksumKept = 3,  // the byte already there stays
};

struct ChecksumRule {
  std::uint8_t checksumClass;  // 0 to 15
  std::uint8_t first;          // first frame byte folded in, 0 to 15
  std::uint8_t tail;           // bytes left out before the checksum byte, 0 to 15
  ChecksumForm form;
  bool clearBit7;  // bit 7 of the checksum byte cleared after the form
  // Whether the class is one the driver folds (XOR or sum).
  constexpr bool known() const {
    return checksumClass == kChecksumXor || checksumClass == kChecksumSum;
  }
};

// The checksum range byte: first in the high nibble, tail in the low one.
// The mode byte: class in the high nibble, bit 2 clears bit 7, bits 0 and
// 1 the form.
constexpr ChecksumRule checksumRuleOf(const ProtocolSettings& settings) {
  return ChecksumRule{static_cast<std::uint8_t>(settings.checksumMode >> 4),
                      static_cast<std::uint8_t>(settings.checksumRange >> 4),
                      static_cast<std::uint8_t>(settings.checksumRange & 0x0F),
                      static_cast<ChecksumForm>(settings.checksumMode & 0x03),
                      (settings.checksumMode & 0x04) != 0};
}

// Values (command values, addresses, axis numbers) go into frames in packed
// BCD: bit 0 of the value flags.
constexpr bool bcdValues(const ProtocolSettings& settings) {
  return (settings.valueFlags & 0x01) != 0;
}

}  // namespace kx

#endif
