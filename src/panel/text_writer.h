// A capacity-checked text writer for the capability document: every piece
// either fits whole or is not appended, and the text always stays
// zero-terminated inside its buffer.
#ifndef KXDLL_PANEL_TEXT_WRITER_H
#define KXDLL_PANEL_TEXT_WRITER_H

#include <cstddef>
#include <cstdint>

#include "descriptor/record.h"

namespace kx {

class TextWriter {
 public:
  // capacity counts the terminating zero byte; a capacity of 0 holds nothing.
  TextWriter(char* buffer, std::size_t capacity);

  // Keeps the last n characters of room free for a closing piece; appends
  // cannot use them until releaseHeldRoom.
  void holdRoom(std::size_t n);
  void releaseHeldRoom();

  // Each returns false, leaving the text as it was, when the piece does not
  // fit whole.
  bool append(const char* text);  // zero-terminated
  bool append(const char* text, std::size_t length);
  bool append(ByteView bytes);  // the bytes as they are
  bool appendNumber(std::int32_t value);

  std::size_t length() const { return length_; }
  // Drops everything after the first length characters (length ≤ length()).
  void cutTo(std::size_t length);

 private:
  bool fits(std::size_t n) const { return n <= limit_ - length_; }

  char* buffer_;
  std::size_t capacity_;  // characters, the zero byte excluded
  std::size_t limit_;     // capacity_ minus the held room
  std::size_t length_ = 0;
};

}  // namespace kx

#endif
