// POSIX paths are bytes: the tools' text is the name as the system and the
// driver take it.
#include <system_error>

#include "format/files.h"

namespace kxd {

std::filesystem::path fileSystemPath(const std::string& path) {
  return std::filesystem::path(path);
}

std::string pathText(const std::filesystem::path& path) {
  return path.string();
}

std::string libraryPath(const std::string& path) {
  return path;
}

std::string fromLibraryPath(const std::string& name) {
  return name;
}

std::string ownProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

}  // namespace kxd
