// Splitting a byte stream into frames: at each position the longest frame
// the descriptor can send that the bytes there are; failing that, a damaged
// frame (bad checksum, another address); failing that, one byte is skipped
// and reported, so that the split falls back into step after noise.
#ifndef KXD_SIMULATE_SPLITTER_H
#define KXD_SIMULATE_SPLITTER_H

#include <cstdint>
#include <vector>

#include "format/bytes.h"
#include "simulate/decoder.h"

namespace kxsim {

struct StreamItem {
  bool skipped = false;  // true: bytes that start no frame
  kxd::Bytes skippedBytes;
  Decoding decoding;  // otherwise: one frame, ok or damaged
};

class FrameSplitter {
 public:
  explicit FrameSplitter(const FrameDecoder& decoder) : decoder_(decoder) {}

  void feed(const std::uint8_t* bytes, std::size_t count);
  void feed(const kxd::Bytes& bytes) { feed(bytes.data(), bytes.size()); }
  // Splits what can be split. Until end is set (the line fell silent, the
  // connection closed, a datagram ended), bytes that could still be the
  // start of a longer frame wait for more.
  std::vector<StreamItem> take(bool end);
  std::size_t pending() const { return buffer_.size(); }

 private:
  const FrameDecoder& decoder_;
  kxd::Bytes buffer_;
};

}  // namespace kxsim

#endif
