// The arguments from the UTF-16 command line: main's narrow argv holds them
// in the ANSI code page, where a character outside it is lost.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <memory>
#include <stdexcept>

#include "format/utf16.h"
#include "format/windows_process.h"

namespace kxd {

std::vector<std::string> utf8Arguments() {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &count),
                                                     &LocalFree);
  if (!argv) throw std::runtime_error("the command line cannot be read");
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const std::wstring wide(argv.get()[i]);
    const std::u16string units(wide.begin(), wide.end());
    std::size_t bad = 0;
    std::optional<std::string> text = utf16ToUtf8(units, &bad);
    if (!text)
      throw std::runtime_error("argument " + std::to_string(i) + " (\"" + utf16ToUtf8Shown(units) +
                               "\") is not Unicode text: character " + std::to_string(bad + 1) +
                               " is one half of a surrogate pair without the other; an "
                               "argument must be Unicode text");
    out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace kxd
