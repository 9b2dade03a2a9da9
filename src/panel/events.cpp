// kxdll_handleEvent: a panel event names an element by the id that the
// capability document gave it. Button ids become command 104, "ind-" ids a
// parametrised command, "address" a new device address. Apart from the
// address change nothing here allocates.
#include <climits>
#include <cstdint>
#include <cstring>

#include "driver/leading_number.h"
#include "driver/parameters.h"
#include "kxdll/kxdll.h"
#include "panel/element.h"
#include "panel/radio_groups.h"

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "N:C", "N:" or "N": the button's first command number and its run length
// (0 without a colon or second number).
int buttonEvent(DriverInstance* instance, const char* id, const char* value) {
  const std::int32_t commandNumber = kx::readLeadingNumber(id);
  const char* p = id;
  while (isDigit(*p)) ++p;
  const std::int32_t commandCount = *p == ':' ? kx::readLeadingNumber(p + 1) : 0;
  int result = 0;  // no command executed
  if (std::strcmp(value, "release") == 0) {
    if (commandCount == 2) {
      // A saturated number has no record after it; wrapping would name the first.
      result = commandNumber == INT32_MAX
                   ? -1
                   : kxdll_execute(instance, kx::kButtonCommandTag, commandNumber + 1);
    }
  } else {
    result = kxdll_execute(instance, kx::kButtonCommandTag, commandNumber);
  }
  // Presses and releases alike keep the group exclusive, whatever was sent.
  kx::resetRadioGroup(instance, commandNumber);
  return result;
}

}  // namespace

extern "C" KXDLL_API int KXDLL_CALL kxdll_handleEvent(DriverInstance* instance,
                                                      const char* elementId, const char* value) {
  if (instance == nullptr || elementId == nullptr) return -1;
  if (value == nullptr) value = "";  // a press
  if (isDigit(elementId[0])) return buttonEvent(instance, elementId, value);
  if (std::strncmp(elementId, "ind-", 4) == 0)
    return kxdll_execute(instance, kx::readLeadingNumber(elementId + 4),
                         kx::readLeadingNumber(value));
  if (std::strcmp(elementId, "address") == 0) {
    kx::setDeviceAddress(instance, kx::readLeadingNumber(value));
    return 0;
  }
  return -1;
}
