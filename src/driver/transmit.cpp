// Address mask and checksum over an outgoing frame, then the send callback.
#include "driver/transmit.h"

#include "descriptor/store.h"
#include "encoding/settings.h"

namespace kx {

void transmitFrame(DriverInstance* instance, std::uint8_t* frame, std::int32_t length) {
  if (instance->addressMask != nullptr) {
    const std::int32_t n =
        instance->addressMaskLength < length ? instance->addressMaskLength : length;
    for (std::int32_t i = 0; i < n; ++i) frame[i] |= instance->addressMask[i];
    // Under an invalid checksum class the frame goes out with the mask in
    // it and its checksum byte as it was.
    applyChecksum(instance->store, frame, length);
  }
  instance->sendFrame(instance->context, frame, length);
}

}  // namespace kx
