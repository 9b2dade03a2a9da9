// Reading the address field record through its payload view.
#include "descriptor/address_field.h"

namespace kx {

AddressFieldLayout readAddressField(const DescriptorRecord& record) {
  AddressFieldLayout f;
  if (!record) return f;
  f.present = true;
  const ByteView p = record.payload();
  f.oneBased = (p.at(0) & 0x80) != 0;
  if (p.size() < 2) return f;
  f.hasSpan = true;
  const std::int32_t raw = ((p.at(0) & 0x0F) << 8) | p.at(1);
  f.span = (raw & 0x800) != 0 ? raw - 0x1000 : raw;
  f.mask = p.sub(2);
  if (f.span >= 0) return f;
  f.hasMask = true;
  f.blockLength = (-f.span + 7) / 8;
  return f;
}

AddressFieldLayout readAddressField(const DescriptorStore* store) {
  return readAddressField(findRecord(store, kAddressFieldTag, 0));
}

}  // namespace kx
