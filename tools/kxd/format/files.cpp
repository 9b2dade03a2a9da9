// Paths as the tools split, join and print them: '/' between parts, and on
// Windows also '\' and the ':' after a drive letter. The reads and writes
// themselves live in posix/ and windows/.
#include "format/files.h"

namespace kxd {

namespace {

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

bool hasDrive(const std::string& path) {
  return kWindowsPaths && path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Where the part after the directory begins: after the last separator, or
// after "C:" on Windows.
std::size_t nameStart(const std::string& path) {
  std::size_t slash = path.find_last_of(kWindowsPaths ? "/\\" : "/");
  if (slash != std::string::npos) return slash + 1;
  return hasDrive(path) ? 2 : 0;
}

}  // namespace

FileError::FileError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path_(path), reason_(reason) {}

bool isPathSeparator(char c) {
  return c == '/' || (kWindowsPaths && c == '\\');
}

bool isAbsolutePath(const std::string& path) {
  return (!path.empty() && isPathSeparator(path[0])) || hasDrive(path);
}

std::string baseNameOf(const std::string& path) {
  return path.substr(nameStart(path));
}

std::string directoryOf(const std::string& path) {
  std::size_t start = nameStart(path);
  if (start == 0) return "";
  // The root ("/", "C:\") and a drive's current folder ("C:") keep their
  // last character; any other directory loses its separator.
  const std::size_t root = hasDrive(path) ? 2 : 0;
  if (start == root || start == root + 1) return path.substr(0, start);
  return path.substr(0, start - 1);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  return isPathSeparator(last) || (last == ':' && hasDrive(dir)) ? dir + name : dir + "/" + name;
}

std::string tidyPath(const std::string& path) {
  std::string out;
  for (char c : path)
    if (!isPathSeparator(c) || out.empty() || !isPathSeparator(out.back()) ||
        (kWindowsPaths && out.size() == 1))  // "\\server\share" keeps its two
      out += c;
  const std::size_t root = hasDrive(out) ? 3 : 1;
  if (out.size() > root && isPathSeparator(out.back())) out.pop_back();
  return out;
}

}  // namespace kxd
