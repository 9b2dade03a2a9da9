// Record framing and bounded byte reads.
#include "descriptor/record.h"

namespace kx {

std::uint32_t ByteView::textLength(std::uint32_t limit) const {
  std::uint32_t n = 0;
  while (n < size_ && n < limit && bytes_[n] != 0) ++n;
  return n;
}

RecordFraming readFraming(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
  RecordFraming f{};
  if (data == nullptr || offset >= size) return f;
  ByteView head(data + offset, size - offset);
  f.tag = head.at(0);
  f.headerSize = 2;
  if (head.size() < 2) return f;
  f.longForm = (head.at(1) & 0x80) != 0;
  if (f.longForm) {
    f.headerSize = 4;
    if (head.size() < 4) return f;
    f.payloadLength = (static_cast<std::uint32_t>(head.at(1) & 0x7F) << 16) |
                      (static_cast<std::uint32_t>(head.at(2)) << 8) | head.at(3);
  } else {
    f.headerSize = 2;
    f.payloadLength = head.at(1);
  }
  f.headerComplete = true;
  f.payloadComplete = f.payloadLength <= head.size() - f.headerSize;
  return f;
}

DescriptorRecord recordAt(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset) {
  RecordFraming f = readFraming(data, size, offset);
  DescriptorRecord r;
  if (!f.headerComplete || !f.payloadComplete) return r;
  r.start = data + offset;
  r.offset = offset;
  r.headerSize = f.headerSize;
  r.payloadLength = f.payloadLength;
  return r;
}

}  // namespace kx
