// Element image files: the path rules first, by the name alone; then the
// real place of the file, links followed, against the real folder; then the
// read, of a regular file only.
#include "format/element_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "format/files.h"

namespace kxd {

namespace {

const char* const kAccepted = "give a path relative to the source's folder, such as icons/up.png";

bool hasParentStep(const std::string& name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isPathSeparator(name[end])) ++end;
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool inside(const std::string& real, const std::string& folder) {
  if (real == folder) return true;  // the folder itself: refused as a directory
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Bytes readElementFile(const std::string& folder, const std::string& name) {
  if (name.empty()) throw std::runtime_error(std::string("the path is empty: ") + kAccepted);
  if (isAbsolutePath(name))
    throw std::runtime_error(std::string("an absolute path is refused: ") + kAccepted);
  if (hasParentStep(name))
    throw std::runtime_error(std::string("a path with '..' leaves the source's folder: ") +
                             kAccepted);
  const std::string path = joinPath(folder, name);
  std::string real, realFolder;
  if (!resolvePath(path, &real))
    throw std::runtime_error(std::string("cannot open: ") + std::strerror(errno));
  if (!resolvePath(folder.empty() ? "." : folder, &realFolder))
    throw std::runtime_error(std::string("cannot find the source's folder: ") +
                             std::strerror(errno));
  if (!inside(real, realFolder))
    throw std::runtime_error("it leads to " + real + ", outside the source's folder " + realFolder +
                             ": image files are read from inside that folder only");
  try {
    return readWholeFile(real, kMaxElementFile);
  } catch (const FileError& e) {
    throw std::runtime_error(e.reason());
  }
}

}  // namespace kxd
