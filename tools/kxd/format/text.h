// Descriptor texts are single-byte characters. In the source format each
// character U+0000..U+00FF stands for the byte of the same value, so any
// payload byte can be written ("\0" for a zero byte, "\xE9" for 0xE9).
#ifndef KXD_FORMAT_TEXT_H
#define KXD_FORMAT_TEXT_H

#include <optional>
#include <string>

#include "format/bytes.h"

namespace kxd {

// UTF-8 source text to descriptor bytes; nothing, with *error set, when the
// text is not UTF-8 or holds a character above U+00FF.
std::optional<Bytes> textToBytes(const std::string& utf8, std::string* error);

// Descriptor text (single bytes, read as Latin-1) to UTF-8, for terminals,
// JSON and the page.
std::string latin1ToUtf8(const std::string& bytes);

// UTF-8 back to descriptor text; nothing when the text is not UTF-8 or holds
// a character above U+00FF.
std::optional<std::string> utf8ToLatin1(const std::string& text);

// Text that is UTF-8 already (paths, messages) as it is, other text as
// descriptor text.
std::string utf8OrLatin1(const std::string& text);

// A path for a terminal: UTF-8 as it is, but control characters (C0, DEL
// and the C1 range U+0080 to U+009F) and bytes that are not UTF-8 written
// as \xHH, so that no file name can put a terminal escape on screen.
std::string terminalPath(const std::string& path);

// The bytes as a YAML double-quoted string: printable ASCII as itself,
// \" \\ \0 \t \n \r, and \xHH for every other byte.
std::string quoteText(const Bytes& bytes);

}  // namespace kxd

#endif
