// The last step of every frame the driver sends: the device address goes
// in, the checksum is refreshed, the host's callback gets the bytes.
#ifndef KXDLL_DRIVER_TRANSMIT_H
#define KXDLL_DRIVER_TRANSMIT_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kx {

// frame holds length bytes (at least 1) and is written in place. The caller
// has checked that the instance may send (instanceMaySend).
void transmitFrame(DriverInstance* instance, std::uint8_t* frame, std::int32_t length);

// True when transmitFrame writes the frame's checksum itself, after the
// address mask. An encoder's checksum would then be overwritten whatever it
// was: the checksum byte is never part of its own range, and the rest of
// the checksum step (keeping the byte, clearing bit 7) gives the same after
// the mask whether or not it also ran before it.
inline bool transmitWritesChecksum(const DriverInstance* instance) {
  return instance->addressMask != nullptr;
}

}  // namespace kx

#endif
