// The device address as frames carry it: the address mask that the driver
// builds (its own makeAddressMask) and ORs over a frame's first bytes, laid
// over a frame as the driver's transmit step does, and the addresses that a
// received frame can carry.
#ifndef KXD_SIMULATE_ADDRESS_FIELD_H
#define KXD_SIMULATE_ADDRESS_FIELD_H

#include <cstdint>
#include <vector>

#include "descriptor/store.h"
#include "format/bytes.h"

namespace kxsim {

class AddressField {
 public:
  explicit AddressField(const DescriptorStore* store);

  // False when the descriptor gives frames no address (no address field,
  // or one whose span is not negative): every address then sends the same.
  bool present() const { return present_; }
  // How many first bytes of a frame the address mask lies over.
  std::int32_t blockLength() const { return blockLength_; }
  // The address mask for address; empty when frames carry none.
  kxd::Bytes mask(std::int32_t address) const;
  // Addresses a frame may carry, most likely first: the address read back
  // through the field, then every address of the usual range (0 to 255, 1
  // to 256 when addresses count from 1) whose mask bits the frame has.
  std::vector<std::int32_t> candidates(const std::uint8_t* frame, std::int32_t length) const;

 private:
  bool fits(const kxd::Bytes& mask, const std::uint8_t* frame, std::int32_t length) const;

  const DescriptorStore* store_;
  bool present_ = false;
  bool oneBased_ = false;
  std::int32_t blockLength_ = 0;
  std::int32_t firstAddress_ = 0;
  kx::ByteView fieldMask_;
  std::vector<kxd::Bytes> usualMasks_;  // for firstAddress_ + i
};

// What the driver's transmit step does to an encoded frame: the mask ORed
// over its first bytes, then the checksum computed again. No mask: nothing.
void addressFrame(const DescriptorStore* store, std::uint8_t* frame, std::int32_t length,
                  const kxd::Bytes& mask);

}  // namespace kxsim

#endif
