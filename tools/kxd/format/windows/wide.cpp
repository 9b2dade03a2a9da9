// UTF-8 paths to UTF-16 and back, strictly: a path that changed on the way
// would name another file.
#include "format/windows/wide.h"

#include "format/files.h"
#include "format/text.h"
#include "format/utf16.h"

namespace kxd {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring widePath(const std::string& path) {
  const std::optional<std::u16string> wide = utf8ToUtf16(path);
  if (!wide) throw FileError(terminalPath(path), "the path is not UTF-8 text");
  return std::wstring(wide->begin(), wide->end());
}

std::string utf8Path(const std::wstring& path) {
  const std::u16string units(path.begin(), path.end());
  std::size_t bad = 0;
  if (std::optional<std::string> text = utf16ToUtf8(units, &bad)) return *text;
  throw FileError(utf16ToUtf8Shown(units), "the name holds a lone surrogate (character " +
                                               std::to_string(bad + 1) +
                                               "), which is not Unicode text");
}

}  // namespace kxd
