// Reading a value field record through its payload view.
#include "descriptor/value_field.h"

namespace kx {

ValueFieldLayout readValueField(const DescriptorRecord& record) {
  const ByteView p = record.payload();
  ValueFieldLayout f;
  f.hasMask = p.size() >= 2;
  f.oneBased = (p.at(0) & 0x80) != 0;
  f.valueBit = p.u16(0) & 0x7FFFu;
  f.mask = p.sub(2);
  return f;
}

}  // namespace kx
