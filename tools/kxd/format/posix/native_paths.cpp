// POSIX paths are bytes: the tools' text is the name as the system and the
// driver take it.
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

}  // namespace kxd
