// POSIX side of the platform layer: opendir listing sorted by name, raw
// reads through file descriptors, stdio for standard output.
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "platform/names.h"
#include "platform/platform.h"

namespace kx {
namespace platform {

struct File {
  int fd;
};

namespace {

// Entries that cannot be regular files are dropped here already; links and
// unknown types are kept, since opening the file checks its kind again.
bool mayBeRegularFile(const struct dirent* entry) {
#ifdef DT_UNKNOWN
  switch (entry->d_type) {
    case DT_DIR:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: return false;
    default: return true;
  }
#else
  (void)entry;
  return true;
#endif
}

void releaseNames(char** names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) release(names[i]);
  release(names);
}

// A regular file by the listing's word: opening it needs no check of its
// own. Each kept name has one byte before it that records this ('r').
bool givenAsRegularFile(const struct dirent* entry) {
#ifdef DT_REG
  return entry->d_type == DT_REG;
#else
  (void)entry;
  return false;
#endif
}

// The listing's names start after their kind byte.
int compareNames(const void* a, const void* b) {
  return std::strcmp(*static_cast<char* const*>(a) + 1, *static_cast<char* const*>(b) + 1);
}

}  // namespace

bool listDescriptorFiles(const char* directory, const char* /*pattern*/, DirectoryVisitor visit,
                         void* context) {
  DIR* dir = ::opendir(directory);
  if (dir == nullptr) return false;
  char** names = nullptr;
  std::size_t count = 0, capacity = 0;
  bool complete = true;
  while (struct dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!hasDescriptorExtension(name) || !mayBeRegularFile(entry)) continue;
    if (count == capacity) {
      std::size_t grown = capacity == 0 ? 64 : capacity * 2;
      void* bigger = reallocate(names, grown * sizeof(char*));
      if (bigger == nullptr) {
        complete = false;
        break;
      }
      names = static_cast<char**>(bigger);
      capacity = grown;
    }
    std::size_t length = std::strlen(name);
    char* copy = static_cast<char*>(allocate(length + 2));
    if (copy == nullptr) {
      complete = false;
      break;
    }
    copy[0] = givenAsRegularFile(entry) ? 'r' : '?';
    std::memcpy(copy + 1, name, length + 1);
    names[count++] = copy;
  }
  ::closedir(dir);
  (void)complete;  // out of memory: list what was gathered
  if (count > 1) std::qsort(names, count, sizeof(char*), compareNames);
  for (std::size_t i = 0; i < count; ++i) {
    if (!visit(context, names[i] + 1, names[i][0] == 'r')) break;
  }
  releaseNames(names, count);
  return true;
}

File* openFile(const char* path, bool listedRegular) {
  // O_NONBLOCK so that a FIFO put in place of a file cannot hang the open.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (!listedRegular && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return nullptr;
  }
  File* file = static_cast<File*>(allocate(sizeof(File)));
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  file->fd = fd;
  return file;
}

std::int32_t readFile(File* file, std::uint8_t* buffer, std::int32_t capacity) {
  if (capacity <= 0) return 0;
  for (;;) {
    ssize_t n = ::read(file->fd, buffer, static_cast<std::size_t>(capacity));
    if (n >= 0) return static_cast<std::int32_t>(n);
    if (errno != EINTR) return -1;
  }
}

void closeFile(File* file) {
  if (file == nullptr) return;
  ::close(file->fd);
  release(file);
}

void writeStandardOutput(const char* text, std::size_t length, bool flush) {
  std::fwrite(text, 1, length, stdout);
  if (flush) std::fflush(stdout);
}

}  // namespace platform
}  // namespace kx
#endif
