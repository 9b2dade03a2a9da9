// A model's line interface as its descriptor names it: the type
// ("RS-485") and the serial settings ("9600,8N1"), in the descriptor's own
// bytes; both empty when the descriptor has no interface record.
#ifndef KXD_FORMAT_INTERFACE_TEXT_H
#define KXD_FORMAT_INTERFACE_TEXT_H

#include <string>

#include "descriptor/store.h"

namespace kxd {

struct InterfaceStrings {
  std::string type;
  std::string settings;
};

InterfaceStrings interfaceStrings(const DescriptorStore* store);

}  // namespace kxd

#endif
