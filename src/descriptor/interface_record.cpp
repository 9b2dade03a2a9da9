#include "descriptor/interface_record.h"

#include "driver/leading_number.h"

namespace kx {

namespace {

bool isBlankByte(std::uint8_t b) {
  return isBlank(static_cast<char>(b));
}

}  // namespace

InterfaceText readInterfaceRecord(const DescriptorRecord& record) {
  ByteView payload = record.payload();
  ByteView text = payload.sub(0, payload.textLength());
  std::uint32_t colon = 0;
  while (colon < text.size() && text.at(colon) != ':') ++colon;
  InterfaceText out;
  out.type = text.sub(0, colon < kInterfaceTextLimit ? colon : kInterfaceTextLimit);
  std::uint32_t start = colon + 1;  // past the end when there is no colon
  while (start < text.size() && isBlankByte(text.at(start))) ++start;
  std::uint32_t end = start;
  while (end < text.size() && !isBlankByte(text.at(end)) && end - start < kInterfaceTextLimit)
    ++end;
  out.settings = text.sub(start, end > start ? end - start : 0);
  return out;
}

InterfaceText findInterface(const DescriptorStore* store) {
  if (DescriptorRecord r = findRecord(store, 13, 0)) return readInterfaceRecord(r);
  return InterfaceText{};
}

}  // namespace kx
