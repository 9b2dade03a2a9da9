// Reading an element record's fixed bytes through the bounded view.
#include "panel/element.h"

namespace kx {

bool readElement(const DescriptorRecord& record, PanelElement& element) {
  ByteView p = record.payload();
  if (!record || p.size() < kElementHeadSize) return false;
  element.positionFirst = p.at(0);
  element.positionSecond = p.at(1);
  element.flags = p.at(2);
  element.kind = p.at(3);
  element.bytes = p.sub(kElementHeadSize);
  element.payloadLength = p.size();
  return true;
}

}  // namespace kx
