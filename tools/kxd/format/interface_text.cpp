#include "format/interface_text.h"

#include "descriptor/interface_record.h"

namespace kxd {

namespace {

std::string text(kx::ByteView bytes) {
  if (bytes.empty()) return "";
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

InterfaceStrings interfaceStrings(const DescriptorStore* store) {
  const kx::InterfaceText found = kx::findInterface(store);
  return {text(found.type), text(found.settings)};
}

}  // namespace kxd
