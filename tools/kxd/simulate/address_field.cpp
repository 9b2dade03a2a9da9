// Address masks from the driver's own builder, and reading an address back
// out of a frame through the address field's mask.
#include "simulate/address_field.h"

#include <algorithm>

#include "descriptor/address_field.h"
#include "encoding/address_field.h"
#include "encoding/command.h"
#include "encoding/settings.h"
#include "host/value_bits.h"
#include "platform/memory.h"

namespace kxsim {

namespace {

constexpr int kUsualAddresses = 256;

}  // namespace

AddressField::AddressField(const DescriptorStore* store) : store_(store) {
  const kx::AddressFieldLayout field = kx::readAddressField(store);
  present_ = field.hasMask;
  if (!present_) return;
  blockLength_ = field.blockLength;
  oneBased_ = field.oneBased;
  fieldMask_ = field.mask;
  firstAddress_ = oneBased_ ? 1 : 0;
  for (int i = 0; i < kUsualAddresses; ++i) usualMasks_.push_back(mask(firstAddress_ + i));
}

kxd::Bytes AddressField::mask(std::int32_t address) const {
  std::int32_t length = 0;
  std::uint8_t* block = kx::makeAddressMask(store_, address, &length);
  if (block == nullptr) return {};
  kxd::Bytes out(block, block + (length > 0 ? length : 0));
  kx::release(block);
  return out;
}

bool AddressField::fits(const kxd::Bytes& mask, const std::uint8_t* frame,
                        std::int32_t length) const {
  // The last byte is left out: a checksum may have replaced the mask's bits.
  const std::int32_t n = std::min<std::int32_t>(static_cast<std::int32_t>(mask.size()), length - 1);
  for (std::int32_t i = 0; i < n; ++i)
    if ((frame[i] & mask[i]) != mask[i]) return false;
  return true;
}

std::vector<std::int32_t> AddressField::candidates(const std::uint8_t* frame,
                                                   std::int32_t length) const {
  std::vector<std::int32_t> out;
  if (!present_) return out;
  // The mask block lies over the frame's first bytes; block bytes past the
  // frame's end never reach it and read as 0.
  kxd::Bytes block(static_cast<std::size_t>(blockLength_), 0);
  std::copy(frame, frame + std::min(length, blockLength_), block.begin());
  const kxd::MaskedBits read = kxd::readValueThroughMask(block.data(), blockLength_, 0, fieldMask_);
  for (std::int32_t a : kxd::valuesForBits(read.bits, read.width, kx::bcdFlag(store_), oneBased_)) {
    if (std::find(out.begin(), out.end(), a) == out.end() && fits(mask(a), frame, length))
      out.push_back(a);
  }
  for (int i = 0; i < kUsualAddresses; ++i) {
    const std::int32_t a = firstAddress_ + i;
    if (std::find(out.begin(), out.end(), a) == out.end() && fits(usualMasks_[i], frame, length))
      out.push_back(a);
  }
  return out;
}

void addressFrame(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length,
                  const kxd::Bytes& mask) {
  if (mask.empty()) return;
  const std::int32_t n = std::min<std::int32_t>(static_cast<std::int32_t>(mask.size()), length);
  for (std::int32_t i = 0; i < n; ++i) frame[i] |= mask[i];
  kx::applyChecksum(store, frame, length);
}

}  // namespace kxsim
