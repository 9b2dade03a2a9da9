// Descriptor directories checked before the library lists them.
#include "format/directory.h"

#include <filesystem>
#include <system_error>

#include "descriptor/catalogue.h"
#include "format/files.h"

namespace kxd {

namespace {

// The library lists "DIR/*.kxd" and opens "DIR/NAME" in buffers of
// kPathBufferSize bytes; a directory path that leaves no room for the
// pattern is never listed.
constexpr std::size_t kLongestDirectory = kx::kPathBufferSize - sizeof("/*.kxd");

}  // namespace

std::optional<std::string> descriptorDirectoryProblem(const std::string& directory) {
  namespace fs = std::filesystem;
  if (directory.size() > kLongestDirectory)
    return directory.substr(0, 40) + "...: descriptor directory path is " +
           std::to_string(directory.size()) + " bytes long; the library takes at most " +
           std::to_string(kLongestDirectory);
  const fs::path path = fileSystemPath(directory);
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // "cams.kxd/" and "file/x" fail with ENOTDIR: something on the way is a file.
  if (ec == std::errc::not_a_directory) return directory + ": not a directory";
  if (ec || !fs::exists(st)) return directory + ": no such directory";
  if (!fs::is_directory(st)) return directory + ": not a directory";
  fs::directory_iterator it(path, ec);
  if (ec) return directory + ": cannot be read (" + ec.message() + ")";
  return std::nullopt;
}

}  // namespace kxd
