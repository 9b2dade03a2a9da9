// POSIX file access: reads capped in size, writes through a temporary file
// and rename(2), which replaces the target in one step.
#include "format/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kxd {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

// Closes a descriptor and removes a temporary file unless released.
struct TempFile {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TempFile() {
    if (fd >= 0) close(fd);
    if (!keep && !path.empty()) unlink(path.c_str());
  }
};

}  // namespace

Bytes readWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path, "cannot open");
  TempFile guard{fd, "", true};
  struct stat st;
  if (fstat(fd, &st) != 0) fail(path, "cannot read");
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    fail(path, "not a regular file");
  }
  Bytes out;
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, "cannot read");
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
    if (out.size() > kMaxInputFile) {
      errno = EFBIG;
      fail(path, "larger than " + std::to_string(kMaxInputFile) + " bytes");
    }
  }
  return out;
}

void writeFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string dir = directoryOf(path);
  std::string base = path.substr(dir.size());
  if (!base.empty() && base[0] == '/') base.erase(0, 1);
  TempFile tmp;
  tmp.path = (dir.empty() ? "" : dir + "/") + "." + base + ".XXXXXX";
  tmp.fd = mkstemp(tmp.path.data());
  if (tmp.fd < 0) {
    std::string tried = tmp.path;
    tmp.path.clear();
    fail(tried, "cannot create a temporary file");
  }
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(tmp.fd, 0666 & ~mask) != 0) fail(tmp.path, "cannot set permissions");
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(tmp.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(tmp.path, "cannot write");
    done += static_cast<std::size_t>(n);
  }
  if (fsync(tmp.fd) != 0) fail(tmp.path, "cannot write");
  int fd = tmp.fd;
  tmp.fd = -1;
  if (close(fd) != 0) fail(tmp.path, "cannot write");
  if (rename(tmp.path.c_str(), path.c_str()) != 0) fail(path, "cannot replace");
  tmp.keep = true;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace kxd
