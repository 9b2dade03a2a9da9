// UTF-8, the tools' text everywhere, to and from UTF-16, the text of
// Windows' wide calls and of its console. Paths and arguments convert
// strictly; console output converts piece by piece, as it is written.
#ifndef KXD_FORMAT_UTF16_H
#define KXD_FORMAT_UTF16_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kxd {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8 that arrives in pieces: a sequence cut between two pieces
// is kept until the rest comes. Every maximal part of a sequence that is
// not well-formed UTF-8 (a stray continuation byte, a cut or overlong
// form, a surrogate, a number above U+10FFFF) becomes one U+FFFD, the
// Unicode standard's recommended practice, so one cut character shows as
// one mark and the text after it as itself.
class Utf8Decoder {
 public:
  // Appends the UTF-16 of the complete sequences in bytes to out.
  void decode(const char* bytes, std::size_t size, std::u16string& out);
  // The end of the text: a sequence left unfinished becomes U+FFFD.
  void finish(std::u16string& out);
  // Whether any input so far was not well-formed.
  bool sawInvalid() const { return sawInvalid_; }
  // Bytes of an unfinished sequence held for the next piece.
  bool pending() const { return needed_ > 0; }

 private:
  void invalid(std::u16string& out);

  char32_t code_ = 0;
  int needed_ = 0;                         // continuation bytes still to come
  std::uint8_t low_ = 0x80, high_ = 0xBF;  // the next byte's range
  bool sawInvalid_ = false;
};

// Nothing when text is not well-formed UTF-8.
std::optional<std::u16string> utf8ToUtf16(const std::string& text);

// Nothing when text holds a surrogate without its partner; *badAt (when
// given) is then that unit's index.
std::optional<std::string> utf16ToUtf8(const std::u16string& text, std::size_t* badAt = nullptr);
// The same with U+FFFD for each such unit: for messages that name the text.
std::string utf16ToUtf8Shown(const std::u16string& text);

}  // namespace kxd

#endif
