// kxdll_getIcon and the element lookup behind it. The bytes are handed out
// in place, inside the instance's store: nothing is copied or allocated.
#include "panel/icons.h"

#include "kxdll/kxdll.h"
#include "panel/element.h"

namespace kx {

DescriptorRecord findElementAfterCommand(const DescriptorStore* store, std::int32_t n) {
  DescriptorRecord r = findRecord(store, kButtonCommandTag, n);
  if (!r) return DescriptorRecord();
  for (r = nextRecord(store, r); r; r = nextRecord(store, r)) {
    if (r.tag() == kElementTag) return r;
    if (r.tag() != kAuxTextTag) break;
  }
  return DescriptorRecord();
}

}  // namespace kx

extern "C" KXDLL_API const unsigned char* KXDLL_CALL kxdll_getIcon(DriverInstance* instance,
                                                                   int index, int* size) {
  using namespace kx;
  if (instance == nullptr || size == nullptr) return nullptr;
  // Index 1000 and up counts element records, below it button commands;
  // a negative index finds what index 0 finds.
  DescriptorRecord r = index >= 1000 ? findRecord(instance->store, kElementTag, index - 1000)
                                     : findElementAfterCommand(instance->store, index);
  PanelElement e;
  if (!readElement(r, e)) return nullptr;
  *size = static_cast<int>(e.bytes.size());
  return e.bytes.data();
}
