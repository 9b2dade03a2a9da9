// Command values that a value field cannot carry whole: the driver writes
// only the bits its mask holds, so the frame carries another number. The
// frame still goes (the driver sends it too); the tools say which number.
#ifndef KXD_HOST_VALUE_SENT_H
#define KXD_HOST_VALUE_SENT_H

#include <cstdint>
#include <optional>
#include <string>

#include "descriptor/store.h"

namespace kxd {

struct ValueMismatch {
  int fieldTag = 0;        // the value field's tag (the parametrised code)
  std::int32_t asked = 0;  // the argument of the call
  std::int32_t sent = 0;   // the number the frame carries, as the field reads back
  std::string message;     // one line naming both
};

// Nothing when code and argument send no value through a field (not a
// parametrised command, a numbered command that has a record for
// argument), or when the field carries argument whole: read back through
// its mask, plainly or as a negative number in the field's width, it gives
// argument again.
std::optional<ValueMismatch> valueMismatch(const DescriptorStore* store, int code,
                                           std::int32_t argument);

}  // namespace kxd

#endif
