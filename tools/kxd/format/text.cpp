// Descriptor text bytes to and from source text.
#include "format/text.h"

namespace kxd {

namespace {

// "U+03A9": at least four hex digits, as character numbers are written.
std::string codePoint(unsigned code) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned v = code; v != 0 || hex.size() < 4; v >>= 4)
    hex.insert(hex.begin(), digits[v & 15]);
  return "U+" + hex;
}

}  // namespace

std::optional<Bytes> textToBytes(const std::string& utf8, std::string* error) {
  Bytes out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    unsigned code = 0;
    std::size_t extra = 0;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      code = c & 0x07;
      extra = 3;
    } else {
      *error = "the source file is not UTF-8 text";
      return std::nullopt;
    }
    if (extra > 0 && i + extra >= utf8.size()) {
      *error = "the source file is not UTF-8 text";
      return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80) {
        *error = "the source file is not UTF-8 text";
        return std::nullopt;
      }
      code = (code << 6) | (d & 0x3F);
    }
    static const unsigned kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra]) {
      *error = "the source file is not UTF-8 text";  // an overlong form
      return std::nullopt;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      *error = "the source file is not UTF-8 text";  // no character has this number
      return std::nullopt;
    }
    if (code > 0xFF) {
      *error = "\"" + utf8.substr(i, extra + 1) + "\" (" + codePoint(code) +
               ") cannot be stored: descriptor texts hold U+0000 to U+00FF";
      return std::nullopt;
    }
    out.push_back(static_cast<std::uint8_t>(code));
    i += extra + 1;
  }
  return out;
}

std::string quoteText(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "\"";
  for (std::uint8_t b : bytes) {
    switch (b) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case 0: s += "\\0"; break;
      case '\t': s += "\\t"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          s += static_cast<char>(b);
        } else {
          s += "\\x";
          s += digits[b >> 4];
          s += digits[b & 15];
        }
    }
  }
  s += '"';
  return s;
}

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
  std::string unused;
  const std::optional<Bytes> bytes = textToBytes(text, &unused);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string utf8OrLatin1(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) return latin1ToUtf8(text);
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return latin1ToUtf8(text);
    i += n;
  }
  return text;
}

namespace {

void escapeByte(std::string& out, unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[b >> 4];
  out += digits[b & 0x0F];
}

// Bytes in a whole UTF-8 sequence at i (0: none).
std::size_t utf8Length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
  return n;
}

}  // namespace

std::string terminalPath(const std::string& path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    const auto c = static_cast<unsigned char>(path[i]);
    const std::size_t n = utf8Length(path, i);
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0;
    if (n == 0 || c1 || c < 0x20 || c == 0x7F) {
      for (std::size_t k = 0; k < (n == 0 ? 1 : n); ++k)
        escapeByte(out, static_cast<unsigned char>(path[i + k]));
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(path, i, n);
    i += n;
  }
  return out;
}

}  // namespace kxd
