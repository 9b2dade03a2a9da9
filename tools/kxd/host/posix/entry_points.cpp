// On Linux the host commands drive the driver linked into kxd, and paths
// reach it as they are given.
#include "host/entry_points.h"

namespace kxd {

const EntryPoints& hostEntryPoints() {
  return linkedInEntryPoints();
}

std::string driverPath(const std::string& directory) {
  return directory;
}

}  // namespace kxd
