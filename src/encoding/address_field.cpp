// The mask the driver ORs over frames, and the range of addresses that
// survive the mask whole, from the address field's layout.
#include "encoding/address_field.h"

#include <cstdint>

#include "encoding/command.h"
#include "encoding/settings.h"
#include "platform/memory.h"

namespace kx {
namespace {

// Largest number bcdEncode writes whole: eight digits in 32 bits.
constexpr std::int64_t kBcdLargest = 99999999;

// Set mask bits that lie inside the block: the value bits that survive.
// Value bit i goes to the i-th set mask bit from bit 0 upward, so these are
// always the value's lowest bits.
int heldBits(const AddressFieldLayout& f) {
  const std::uint32_t blockBits = static_cast<std::uint32_t>(f.blockLength) * 8;
  const std::uint32_t n = f.mask.size();
  int held = 0;
  for (std::uint32_t j = 0; j < blockBits && j / 8 < n && held < 32; ++j)
    if (f.mask.at(n - 1 - j / 8) & (1u << (j % 8))) ++held;
  return held;
}

// The largest value (after the one-based step) that held bits carry.
std::int64_t largestValue(int held, bool bcd) {
  if (!bcd) return held >= 31 ? INT32_MAX : (std::int64_t{1} << held) - 1;
  // Whole digits, then a top digit that only part of a nibble may hold.
  std::int64_t scale = 1;
  int bits = held;
  while (bits >= 4 && scale <= kBcdLargest) {
    scale *= 10;
    bits -= 4;
  }
  if (scale > kBcdLargest) return kBcdLargest;
  const std::int64_t top = (std::int64_t{1} << bits) - 1;  // 0 to 7
  return (top + 1) * scale - 1;
}

std::int32_t minusOne(std::int32_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - 1u);
}

}  // namespace

std::uint8_t* makeAddressMask(const DescriptorStore* store, std::int32_t address,
                              std::int32_t* addressMaskLength, std::size_t room) {
  const AddressFieldLayout f = readAddressField(store);
  if (!f.present) return nullptr;
  if (!f.hasMask) {
    *addressMaskLength = 0;
    return nullptr;
  }
  const std::size_t bytes =
      room == 0 ? static_cast<std::size_t>(f.blockLength) : addressMaskRoom(f.blockLength) + room;
  std::uint8_t* mask = static_cast<std::uint8_t*>(allocateZeroed(bytes));
  if (mask == nullptr) {
    *addressMaskLength = -1;
    return nullptr;
  }
  insertValueField(store, f.oneBased ? minusOne(address) : address, 0, f.mask, mask, f.blockLength);
  *addressMaskLength = f.blockLength;
  return mask;
}

bool addressFits(const DescriptorStore* store, std::int32_t address) {
  const AddressFieldLayout f = readAddressField(store);
  if (!f.hasMask) return true;
  const std::int64_t value = static_cast<std::int64_t>(address) - (f.oneBased ? 1 : 0);
  return value >= 0 && value <= largestValue(heldBits(f), bcdFlag(store));
}

bool addressRange(const DescriptorStore* store, std::int32_t* first, std::int32_t* last) {
  const AddressFieldLayout f = readAddressField(store);
  if (!f.hasMask) return false;
  const int held = heldBits(f);
  const std::int64_t offset = f.oneBased ? 1 : 0;
  std::int64_t top = largestValue(held, bcdFlag(store)) + offset;
  if (top > INT32_MAX) top = INT32_MAX;
  *first = static_cast<std::int32_t>(offset);
  *last = static_cast<std::int32_t>(top);
  return true;
}

}  // namespace kx
