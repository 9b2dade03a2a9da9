// Looking a code up in the host guide's table.
#include "instance/host_codes.h"

namespace kxd {

const HostCode* findHostCode(int code) {
  for (const HostCode& c : kHostCodes)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace kxd
