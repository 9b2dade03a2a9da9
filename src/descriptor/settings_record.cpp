// Copying the settings record's bytes out through its payload view.
#include "descriptor/settings_record.h"

namespace kx {

ProtocolSettings readSettings(const DescriptorRecord& record) {
  const ByteView p = record.payload();
  return ProtocolSettings{p.at(0), p.at(1), p.at(2), p.at(3), p.at(4)};
}

}  // namespace kx
