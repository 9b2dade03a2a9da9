// Shared pieces of the fuzz targets: instances over a store built from
// fuzz input, a send callback that touches every byte, a quiet stdout.
#ifndef KXDLL_FUZZ_SUPPORT_H
#define KXDLL_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "kxdll/kxdll.h"

namespace kxfuzz {

// Sends the driver's standard output copy of documents to /dev/null.
void quietStandardOutput();

// An instance without the catalogue: its store holds exactly these bytes,
// copied into an exactly sized heap block. Free with releaseInstance.
DriverInstance* makeInstance(const std::uint8_t* data, std::size_t size);
void releaseInstance(DriverInstance* instance);

void KXDLL_CALL consumeFrame(std::uint32_t context, unsigned char* frame, int length);
void KXDLL_CALL consumeValue(std::uint32_t context, const char* id, const char* value);

// Reads fuzz input as a stream of small numbers and texts.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t number();  // a mix of small values and 32-bit extremes
  // Up to max bytes as a new zero-terminated heap text (free with delete[]).
  char* text(std::size_t max);
  const std::uint8_t* rest(std::size_t* size) {
    *size = at_ < size_ ? size_ - at_ : 0;
    const std::uint8_t* p = data_ + (at_ < size_ ? at_ : size_);
    at_ = size_;
    return p;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace kxfuzz

#endif
