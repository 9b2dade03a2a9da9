// Hex text of frame bytes for events, responses and logs.
#include "serve/hex.h"

namespace kxd::serve {

std::string hexBytes(const unsigned char* data, std::size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    if (i != 0) text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

}  // namespace kxd::serve
