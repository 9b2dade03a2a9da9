// Windows file access, as the POSIX one does it: reads of regular files
// only, capped in size and in binary mode; writes through a temporary file
// that MoveFileEx puts over the target in one step. Every call is a wide
// one, with the path's UTF-16.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "format/files.h"
#include "format/windows/wide.h"

namespace kxd {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

[[noreturn]] void failWindows(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what + " (Windows error " +
                           std::to_string(GetLastError()) + ")");
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw FileError(path, reason);
}

// What a file that is not a regular one is, for the message.
const char* kindOf(unsigned mode) {
  if ((mode & _S_IFMT) == _S_IFDIR) return "a directory";
  if ((mode & _S_IFMT) == _S_IFIFO) return "a pipe";
  if ((mode & _S_IFMT) == _S_IFCHR) return "a character device";
  return "a special file";
}

// Closes a descriptor and removes a temporary file unless released.
struct TempFile {
  int fd = -1;
  std::string path;
  std::wstring wide;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) _close(fd);
    if (!keep && !wide.empty()) _wunlink(wide.c_str());
  }
};

}  // namespace

Bytes readWholeFile(const std::string& path, std::size_t limit) {
  // A directory cannot be opened as a file here: it is named as one first.
  const std::wstring wide = widePath(path);
  struct _stat64 st;
  if (_wstat64(wide.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
    refuse(path, "a directory, not a regular file: only regular files are read");
  int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) refuse(path, std::string("cannot open: ") + std::strerror(errno));
  TempFile guard{fd, "", L"", true};
  if (_fstat64(fd, &st) != 0) refuse(path, std::string("cannot read: ") + std::strerror(errno));
  if ((st.st_mode & _S_IFMT) != _S_IFREG)
    refuse(path,
           std::string(kindOf(st.st_mode)) + ", not a regular file: only regular files are read");
  const std::string tooLarge =
      "larger than " + std::to_string(limit) + " bytes, the most read here";
  if (static_cast<std::uintmax_t>(st.st_size) > limit) refuse(path, tooLarge);
  Bytes out;
  std::uint8_t chunk[65536];
  for (;;) {
    int n = _read(fd, chunk, sizeof chunk);
    if (n < 0) refuse(path, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::size_t>(n) > limit - out.size()) refuse(path, tooLarge);
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

void writeFileAtomically(const std::string& path, const Bytes& bytes) {
  const std::wstring target = widePath(path);
  const std::string stem = joinPath(directoryOf(path), "." + baseNameOf(path) + ".");
  TempFile tmp;
  // No mkstemp: a name of the process id and a count, created exclusively.
  for (unsigned attempt = 0; tmp.fd < 0 && attempt < 100; ++attempt) {
    const std::string tried =
        stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    const std::wstring wide = widePath(tried);
    tmp.fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (tmp.fd >= 0) {
      tmp.path = tried;
      tmp.wide = wide;
    }
    if (tmp.fd < 0 && errno != EEXIST) fail(tried, "cannot create a temporary file");
  }
  if (tmp.fd < 0) fail(stem + "*", "cannot create a temporary file");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    const unsigned part = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
    int n = _write(tmp.fd, bytes.data() + done, part);
    if (n < 0) fail(tmp.path, "cannot write");
    done += static_cast<std::size_t>(n);
  }
  if (_commit(tmp.fd) != 0) fail(tmp.path, "cannot write");
  int fd = tmp.fd;
  tmp.fd = -1;
  if (_close(fd) != 0) fail(tmp.path, "cannot write");
  if (!MoveFileExW(tmp.wide.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failWindows(path, "cannot replace");
  tmp.keep = true;
}

bool resolvePath(const std::string& path, std::string* out) {
  // The final path of what opening the name reaches, links followed, as
  // realpath gives it; folders open only with backup semantics.
  HANDLE h =
      CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return false;
  }
  std::vector<wchar_t> buffer(MAX_PATH * 4);
  const DWORD size = static_cast<DWORD>(buffer.size());
  DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), size, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::string real = utf8Path(std::wstring(buffer.data(), n));
  if (real.compare(0, 8, "\\\\?\\UNC\\") == 0)
    real = "\\\\" + real.substr(8);
  else if (real.compare(0, 4, "\\\\?\\") == 0)
    real.erase(0, 4);
  // One separator throughout, so that a folder's path is a prefix of its files'.
  for (char& c : real)
    if (c == '\\') c = '/';
  *out = real;
  return true;
}

}  // namespace kxd
