// The bounded view through which every descriptor byte is read: the record
// framing (short and long header forms) and a byte view whose reads past its
// end give 0 instead of touching memory outside the record.
#ifndef KXDLL_DESCRIPTOR_RECORD_H
#define KXDLL_DESCRIPTOR_RECORD_H

#include <cstdint>
#include <cstring>

namespace kx {

// A run of bytes with a known size. Reads past the end give 0.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const std::uint8_t* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t at(std::uint32_t i) const { return i < size_ ? bytes_[i] : 0; }
  // Big-endian 16-bit number at i; bytes past the end read as 0.
  std::uint16_t u16(std::uint32_t i) const {
    if (i < size_ && size_ - i >= 2)
      return static_cast<std::uint16_t>((bytes_[i] << 8) | bytes_[i + 1]);
    return static_cast<std::uint16_t>((at(i) << 8) | at(i + 1));
  }
  // The bytes from offset on, at most count of them (clipped at the end).
  ByteView sub(std::uint32_t offset, std::uint32_t count = 0xFFFFFFFFu) const {
    if (offset >= size_) return ByteView(bytes_ ? bytes_ + size_ : nullptr, 0);
    const std::uint32_t left = size_ - offset;
    return ByteView(bytes_ + offset, count < left ? count : left);
  }
  // Copies the first min(count, size) bytes to out; returns how many.
  std::uint32_t copyTo(std::uint8_t* out, std::uint32_t count) const {
    const std::uint32_t n = count < size_ ? count : size_;
    if (n > 0) std::memcpy(out, bytes_, n);
    return n;
  }
  // Length of the text at the start: up to the first zero byte or the end,
  // and at most limit.
  std::uint32_t textLength(std::uint32_t limit = 0xFFFFFFFFu) const;
  // Address of the first byte, for handing bytes out whole (icons, texts).
  const std::uint8_t* data() const { return bytes_; }

 private:
  const std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
};

// What a record header at some offset says, whether or not the record fits.
struct RecordFraming {
  bool headerComplete;   // all header bytes lie inside the data
  bool payloadComplete;  // and so does the declared payload
  std::uint8_t tag;
  bool longForm;
  std::uint32_t headerSize;     // 2 or 4
  std::uint32_t payloadLength;  // as declared
};

RecordFraming readFraming(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset);

// One whole record inside a descriptor. A default-made record is "none".
struct DescriptorRecord {
  const std::uint8_t* start = nullptr;  // the tag byte
  std::uint32_t offset = 0;
  std::uint32_t headerSize = 0;
  std::uint32_t payloadLength = 0;

  explicit operator bool() const { return start != nullptr; }
  int tag() const { return start ? start[0] : -1; }
  ByteView payload() const { return ByteView(start ? start + headerSize : nullptr, payloadLength); }
  std::uint32_t end() const { return offset + headerSize + payloadLength; }
};

// The record at offset, or none when its header or payload would run past
// size: a cut record is never handed out.
DescriptorRecord recordAt(const std::uint8_t* data, std::uint32_t size, std::uint32_t offset);

}  // namespace kx

#endif
