// The tools' UTF-8 paths as the UTF-16 that Windows' wide calls take, and
// back: the narrow calls would read and write the ANSI code page, which
// cannot name every file.
#ifndef KXD_FORMAT_WINDOWS_WIDE_H
#define KXD_FORMAT_WINDOWS_WIDE_H

#include <string>

namespace kxd {

// Throws FileError naming path when it is not UTF-8.
std::wstring widePath(const std::string& path);
// Throws FileError when the name holds a surrogate without its partner
// (which NTFS allows and UTF-8 cannot carry).
std::string utf8Path(const std::wstring& path);

}  // namespace kxd

#endif
