// Windows side of the platform layer: FindFirstFile listing in the order
// Windows gives, raw reads through CreateFile.
#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "platform/names.h"
#include "platform/platform.h"

namespace kx {
namespace platform {

struct File {
  HANDLE handle;
};

bool listDescriptorFiles(const char* /*directory*/, const char* pattern, DirectoryVisitor visit,
                         void* context) {
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    if ((found.dwFileAttributes & skip) != 0) continue;
    // The wildcard also matches short 8.3 names; keep only real ".kxd" names.
    if (!hasDescriptorExtension(found.cFileName)) continue;
    // The attributes do not tell a regular file from every other kind: the
    // opened file is checked again.
    if (!visit(context, found.cFileName, false)) break;
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  return true;
}

File* openFile(const char* path, bool /*listedRegular*/) {
  HANDLE h = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return nullptr;
  }
  File* file = static_cast<File*>(allocate(sizeof(File)));
  if (file == nullptr) {
    ::CloseHandle(h);
    return nullptr;
  }
  file->handle = h;
  return file;
}

std::int32_t readFile(File* file, std::uint8_t* buffer, std::int32_t capacity) {
  if (capacity <= 0) return 0;
  DWORD got = 0;
  if (!::ReadFile(file->handle, buffer, static_cast<DWORD>(capacity), &got, nullptr)) return -1;
  return static_cast<std::int32_t>(got);
}

void closeFile(File* file) {
  if (file == nullptr) return;
  ::CloseHandle(file->handle);
  release(file);
}

void writeStandardOutput(const char* text, std::size_t length, bool flush) {
  std::fwrite(text, 1, length, stdout);
  if (flush) std::fflush(stdout);
}

}  // namespace platform
}  // namespace kx
#endif
