// Latin-1 and UTF-8, both ways.
#include "serve/text_codec.h"

namespace kxd::serve {

// Converts between Latin-1 and UTF-8: a byte from 0x80 up becomes two, and the way back gives
// nullopt for text that Latin-1 cannot hold.
std::string latin1ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::optional<std::string> utf8ToLatin1(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      bytes += text[i];
      continue;
    }
    // The mask passes just C2 and C3, whose low two bits lead the result: C3 A9 gives C0 | 29 =
    // E9.
    if ((b & 0xFE) != 0xC2 || i + 1 >= text.size()) return std::nullopt;  // only U+0080..U+00FF
    auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    bytes += static_cast<char>(((b & 0x03) << 6) | (next & 0x3F));
    ++i;
  }
  return bytes;
}

}  // namespace kxd::serve
