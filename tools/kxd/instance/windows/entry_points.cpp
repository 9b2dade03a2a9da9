// kxd.exe's host commands drive the kxdll.dll of kxd.exe's own folder
// through its exports, as a Windows host does. It is loaded by its full path
// when a host command first runs, so that no kxdll.dll of the current
// folder or of PATH is taken in its place, and the other commands need none.
#include "instance/entry_points.h"

#include <windows.h>

#include <string>

#include "format/utf16.h"

namespace kxd {

namespace {

// Text for messages: a lone surrogate in a name shows as U+FFFD.
std::string utf8(const std::wstring& text) {
  return utf16ToUtf8Shown(std::u16string(text.begin(), text.end()));
}

// "Module not found (Windows error 126)", in the system's language.
std::string errorText(DWORD code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string s = text != nullptr ? utf8(text) : "";
  if (text != nullptr) ::LocalFree(text);
  // The text may name the file as "%1", which no insert fills here.
  for (std::size_t at = s.find("%1"); at != std::string::npos; at = s.find("%1"))
    s.replace(at, 2, "the file");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  const std::string number = "Windows error " + std::to_string(code);
  return s.empty() ? number : s + " (" + number + ")";
}

// The folder of kxd.exe, ending in its separator.
std::wstring ownFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0)
      throw HostError("cannot find kxd.exe's own path, beside which kxdll.dll is looked for: " +
                      errorText(::GetLastError()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
}

template <typename Function>
void bind(HMODULE dll, const std::string& path, const char* name, Function& slot) {
  const FARPROC found = ::GetProcAddress(dll, name);
  if (found == nullptr)
    throw HostError(path + " has no export " + name +
                    ": kxd.exe needs the kxdll.dll of its own version beside it");
  // Through the generic function pointer type, which the compiler lets
  // stand for any other.
  slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

EntryPoints load() {
  const std::wstring path = ownFolder() + L"kxdll.dll";
  EntryPoints t;
  t.name = utf8(path);
  // Its own imports (system DLLs only) from the system folder. Windows
  // before 8 without the update that brought these flags refuses them; the
  // altered search then looks in the DLL's folder before the others.
  HMODULE dll = ::LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dll == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER)
    dll = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr)
    throw HostError("cannot load " + t.name + ": " + errorText(::GetLastError()) +
                    "; kxd.exe's host commands drive the kxdll.dll in kxd.exe's own folder");
  bind(dll, t.name, "kxdll_getModelList", t.getModelList);
  bind(dll, t.name, "kxdll_init", t.init);
  bind(dll, t.name, "kxdll_execute", t.execute);
  bind(dll, t.name, "kxdll_movePtz", t.movePtz);
  bind(dll, t.name, "kxdll_getCapabilities", t.getCapabilities);
  bind(dll, t.name, "kxdll_handleEvent", t.handleEvent);
  bind(dll, t.name, "kxdll_getIcon", t.getIcon);
  // The DLL stays loaded, and t.destroy null: it has no export that frees
  // an instance, so its instances live until the process ends.
  return t;
}

}  // namespace

const EntryPoints& hostEntryPoints() {
  // A failed load throws, and the next call tries again.
  static const EntryPoints table = load();
  return table;
}

}  // namespace kxd
