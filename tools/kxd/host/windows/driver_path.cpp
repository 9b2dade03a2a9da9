// The driver opens descriptor files through the ANSI Win32 calls, while
// kxd.exe takes every path in UTF-8: a directory goes to the driver in the
// ANSI code page, or by its short (8.3) name where a character has no ANSI
// form.
#include <windows.h>

#include <optional>
#include <string>

#include "host/entry_points.h"

namespace kxd {

namespace {

std::optional<std::wstring> fromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &out[0], n);
  return out;
}

// Nothing when a character has no form in the code page. No best fit
// either: an "a" for an "ä" the code page lacks would name another folder.
std::optional<std::string> toAnsi(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  BOOL lost = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0,
                                      nullptr, &lost);
  if (n <= 0 || lost) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, &out[0], n, nullptr,
                        &lost);
  if (lost) return std::nullopt;
  return out;
}

std::optional<std::wstring> shortName(const std::wstring& path) {
  const DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring out(n, L'\0');
  const DWORD got = ::GetShortPathNameW(path.c_str(), &out[0], n);
  if (got == 0 || got >= n) return std::nullopt;
  out.resize(got);
  return out;
}

}  // namespace

std::string driverPath(const std::string& directory) {
  const UINT codePage = ::GetACP();
  // A process whose ANSI code page is UTF-8 hands the text on as it is.
  if (codePage == CP_UTF8) return directory;
  const std::optional<std::wstring> wide = fromUtf8(directory);
  if (!wide) throw HostError(directory + ": the directory's name is not UTF-8");
  if (std::optional<std::string> ansi = toAnsi(*wide)) return *ansi;
  if (std::optional<std::wstring> alias = shortName(*wide))
    if (std::optional<std::string> ansi = toAnsi(*alias)) return *ansi;
  throw HostError(directory +
                  ": the directory's name cannot be handed to kxdll.dll, which opens files by "
                  "their names in the ANSI code page (" +
                  std::to_string(codePage) +
                  "): it has characters that the code page lacks, and no short (8.3) name "
                  "without them; a folder whose name the code page can write would do");
}

}  // namespace kxd
