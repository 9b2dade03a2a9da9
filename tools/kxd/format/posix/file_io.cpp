// POSIX file access: reads of regular files only, capped in size; writes
// through a temporary file and rename(2), which replaces the target in one
// step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "format/files.h"

namespace kxd {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw FileError(path, reason);
}

// What a file that is not a regular one is, for the message.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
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

Bytes readWholeFile(const std::string& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
  // The kind is checked on the open descriptor, so a file swapped after a
  // listing is judged as what was opened.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) refuse(path, std::string("cannot open: ") + std::strerror(errno));
  TempFile guard{fd, "", true};
  struct stat st;
  if (fstat(fd, &st) != 0) refuse(path, std::string("cannot read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    refuse(path,
           std::string(kindOf(st.st_mode)) + ", not a regular file: only regular files are read");
  const std::string tooLarge =
      "larger than " + std::to_string(limit) + " bytes, the most read here";
  if (static_cast<std::uintmax_t>(st.st_size) > limit) refuse(path, tooLarge);
  Bytes out;
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuse(path, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (static_cast<std::size_t>(n) > limit - out.size()) refuse(path, tooLarge);
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

void writeFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string dir = directoryOf(path);
  TempFile tmp;
  tmp.path = joinPath(dir, "." + baseNameOf(path) + ".XXXXXX");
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

bool resolvePath(const std::string& path, std::string* out) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  *out = real.get();
  return true;
}

}  // namespace kxd
