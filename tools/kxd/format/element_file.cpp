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
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The path with every link and "." resolved, or nothing with errno set.
bool realPath(const std::string& path, std::string* out) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  *out = real.get();
  return true;
}

bool inside(const std::string& real, const std::string& folder) {
  if (real == folder) return true;  // the folder itself: refused as a directory
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Bytes readElementFile(const std::string& folder, const std::string& name) {
  if (name.empty()) throw std::runtime_error(std::string("the path is empty: ") + kAccepted);
  if (name[0] == '/')
    throw std::runtime_error(std::string("an absolute path is refused: ") + kAccepted);
  if (hasParentStep(name))
    throw std::runtime_error(std::string("a path with '..' leaves the source's folder: ") +
                             kAccepted);
  const std::string path = joinPath(folder, name);
  std::string real, realFolder;
  if (!realPath(path, &real))
    throw std::runtime_error(std::string("cannot open: ") + std::strerror(errno));
  if (!realPath(folder.empty() ? "." : folder, &realFolder))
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
