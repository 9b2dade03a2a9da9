// The descriptor's interface record (the first tag-13 record): a text
// "type:settings", such as "RS-485:9600,8N1". Without a colon the whole
// text is the type. The settings are the first blank-free word after the
// colon; each part is cut at 63 bytes.
#ifndef KXDLL_DESCRIPTOR_INTERFACE_RECORD_H
#define KXDLL_DESCRIPTOR_INTERFACE_RECORD_H

#include "descriptor/record.h"
#include "descriptor/store.h"

namespace kx {

constexpr std::uint32_t kInterfaceTextLimit = 63;

struct InterfaceText {
  ByteView type;
  ByteView settings;
};

InterfaceText readInterfaceRecord(const DescriptorRecord& record);

// The store's interface record read; both parts empty without one.
InterfaceText findInterface(const DescriptorStore* store);

}  // namespace kx

#endif
