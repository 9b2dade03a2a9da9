// Whether a descriptor directory can be listed at all. The library treats a
// directory it cannot list as an empty one; the tools say why instead.
#ifndef KXD_FORMAT_DIRECTORY_H
#define KXD_FORMAT_DIRECTORY_H

#include <optional>
#include <string>

namespace kxd {

// Nothing when directory can be listed by the library; otherwise a message
// that names the directory and says what is wrong: it does not exist, is
// not a directory, cannot be read, or its path is longer than the library
// takes.
std::optional<std::string> descriptorDirectoryProblem(const std::string& directory);

}  // namespace kxd

#endif
