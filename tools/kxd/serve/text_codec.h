// Descriptor texts are single-byte characters, read here as Latin-1; JSON
// and the page want UTF-8. Texts cross between the two at the API.
#ifndef KXD_SERVE_TEXT_CODEC_H
#define KXD_SERVE_TEXT_CODEC_H

#include <optional>
#include <string>

namespace kxd::serve {

std::string latin1ToUtf8(const std::string& bytes);

// Nothing when the text is not UTF-8 or holds a character above U+00FF.
std::optional<std::string> utf8ToLatin1(const std::string& text);

}  // namespace kxd::serve

#endif
