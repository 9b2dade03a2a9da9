// The document's text writer. Numbers are formatted by hand, so the write
// position only ever moves by what was really written.
#include "panel/text_writer.h"

#include <cstring>

namespace kx {

TextWriter::TextWriter(char* buffer, std::size_t capacity)
    : buffer_(capacity > 0 ? buffer : nullptr),
      capacity_(capacity > 0 ? capacity - 1 : 0),
      limit_(capacity_) {
  if (buffer_ != nullptr) buffer_[0] = '\0';
}

void TextWriter::holdRoom(std::size_t n) {
  std::size_t free = capacity_ - length_;
  limit_ = capacity_ - (n < free ? n : free);
}

void TextWriter::releaseHeldRoom() {
  limit_ = capacity_;
}

bool TextWriter::append(const char* text) {
  return append(text, std::strlen(text));
}

bool TextWriter::append(const char* text, std::size_t length) {
  if (!fits(length)) return false;
  if (length > 0) std::memcpy(buffer_ + length_, text, length);
  length_ += length;
  if (buffer_ != nullptr) buffer_[length_] = '\0';
  return true;
}

bool TextWriter::append(ByteView bytes) {
  if (!fits(bytes.size())) return false;
  bytes.copyTo(reinterpret_cast<std::uint8_t*>(buffer_ + length_), bytes.size());
  length_ += bytes.size();
  if (buffer_ != nullptr) buffer_[length_] = '\0';
  return true;
}

bool TextWriter::appendNumber(std::int32_t value) {
  char digits[12];  // "-2147483648" and room to spare
  std::size_t at = sizeof digits;
  // Through 64 bits so that the most negative value has a magnitude.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) digits[--at] = '-';
  return append(digits + at, sizeof digits - at);
}

void TextWriter::cutTo(std::size_t length) {
  if (length >= length_) return;
  length_ = length;
  buffer_[length_] = '\0';
}

}  // namespace kx
