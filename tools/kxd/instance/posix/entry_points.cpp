// On Linux the host commands drive the driver linked into kxd.
#include "instance/entry_points.h"

namespace kxd {

const EntryPoints& hostEntryPoints() {
  return linkedInEntryPoints();
}

}  // namespace kxd
