// Windows paths: std::filesystem and the tools' own calls take UTF-16; the
// driver's narrow calls take the ANSI code page, and a path outside it
// reaches them through its short (8.3) name.
#include <windows.h>

#include <optional>
#include <vector>

#include "format/files.h"
#include "format/windows/wide.h"

namespace kxd {

namespace {

// Nothing when some character has no byte in the ANSI code page (rather
// than the '?' or the look-alike that the conversion would put there).
std::optional<std::string> ansiOf(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  // The UTF-8 code page takes no flags; every character converts.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* lossyOut = utf8 ? nullptr : &lossy;
  const int size = static_cast<int>(wide.size());
  const int n =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, lossyOut);
  if (n <= 0 || lossy) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, out.data(), n, nullptr, lossyOut);
  if (lossy) return std::nullopt;
  return out;
}

}  // namespace

std::filesystem::path fileSystemPath(const std::string& path) {
  return std::filesystem::path(widePath(path));
}

std::string pathText(const std::filesystem::path& path) {
  return utf8Path(path.wstring());
}

std::string libraryPath(const std::string& path) {
  const std::wstring wide = widePath(path);
  if (std::optional<std::string> ansi = ansiOf(wide)) return *ansi;
  const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size > 0) {
    std::vector<wchar_t> shortForm(size);
    const DWORD n = GetShortPathNameW(wide.c_str(), shortForm.data(), size);
    if (n > 0 && n < size)
      if (std::optional<std::string> ansi = ansiOf(std::wstring(shortForm.data(), n))) return *ansi;
  }
  throw FileError(path, "the driver's file calls take paths in the ANSI code page (" +
                            std::to_string(GetACP()) +
                            "), and this one has characters outside it and no short name that "
                            "avoids them: a path of characters of that code page is accepted");
}

std::string fromLibraryPath(const std::string& name) {
  if (name.empty()) return name;
  const int size = static_cast<int>(name.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (n <= 0) return name;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), n);
  return utf8Path(wide);
}

std::string ownProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return "";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  try {
    return utf8Path(path);
  } catch (const FileError&) {
    return "";
  }
}

}  // namespace kxd
