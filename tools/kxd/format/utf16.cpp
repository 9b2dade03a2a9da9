// UTF-8 to UTF-16 and back, by the table of well-formed byte sequences of
// the Unicode standard (its chapter on conformance, "UTF-8").
#include "format/utf16.h"

namespace kxd {

namespace {

void appendUtf16(char32_t code, std::u16string& out) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
    return;
  }
  code -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void appendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void Utf8Decoder::invalid(std::u16string& out) {
  out.push_back(kReplacementCharacter);
  sawInvalid_ = true;
  needed_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
}

void Utf8Decoder::decode(const char* bytes, std::size_t size, std::u16string& out) {
  std::size_t i = 0;
  while (i < size) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (needed_ > 0) {
      if (b < low_ || b > high_) {
        // The sequence so far is one mark; the byte starts afresh.
        invalid(out);
        continue;
      }
      code_ = (code_ << 6) | (b & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) appendUtf16(code_, out);
      ++i;
      continue;
    }
    ++i;
    if (b < 0x80) {
      out.push_back(b);
      continue;
    }
    // The second byte's range rules out overlong forms (E0, F0), the
    // surrogates (ED) and numbers above U+10FFFF (F4).
    if (b >= 0xC2 && b <= 0xDF) {
      code_ = b & 0x1F;
      needed_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      code_ = b & 0x0F;
      needed_ = 2;
      if (b == 0xE0) low_ = 0xA0;
      if (b == 0xED) high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07;
      needed_ = 3;
      if (b == 0xF0) low_ = 0x90;
      if (b == 0xF4) high_ = 0x8F;
    } else {
      invalid(out);
    }
  }
}

void Utf8Decoder::finish(std::u16string& out) {
  if (needed_ > 0) invalid(out);
}

std::optional<std::u16string> utf8ToUtf16(const std::string& text) {
  Utf8Decoder decoder;
  std::u16string out;
  decoder.decode(text.data(), text.size(), out);
  decoder.finish(out);
  if (decoder.sawInvalid()) return std::nullopt;
  return out;
}

std::optional<std::string> utf16ToUtf8(const std::u16string& text, std::size_t* badAt) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      appendUtf8(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00),
                 out);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      if (badAt != nullptr) *badAt = i;
      return std::nullopt;
    } else {
      appendUtf8(u, out);
    }
  }
  return out;
}

std::string utf16ToUtf8Shown(const std::u16string& text) {
  std::u16string shown = text;
  std::size_t bad = 0;
  for (;;) {
    if (std::optional<std::string> out = utf16ToUtf8(shown, &bad)) return *out;
    shown[bad] = kReplacementCharacter;
  }
}

}  // namespace kxd
