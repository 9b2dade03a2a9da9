// Driver instances: creation from the catalogue and what the rest of the
// driver needs to know about an instance's address state.
#ifndef KXDLL_DRIVER_INSTANCE_H
#define KXDLL_DRIVER_INSTANCE_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kx {

// addressMaskLength while the instance refuses to send: the last address
// set is one the address field cannot carry, or its mask could not get
// memory; sending without it could reach the wrong device.
constexpr int32_t kAddressRefused = -1;

inline bool instanceMaySend(const DriverInstance* instance) {
  return instance != nullptr && instance->sendFrame != nullptr &&
         instance->addressMaskLength != kAddressRefused;
}

// A new instance owning store (taken whatever the result), with no radio
// groups and no address, and its frames finished for no address; null
// when memory cannot be had. kxdll_init makes every instance it hands out
// this way; tools and tests that load a descriptor themselves do too, as
// an instance that does not come from here lacks the driver's own part.
DriverInstance* createInstance(DescriptorStore* store, const char* modelName, std::uint32_t context,
                               SendFrameCallback sendFrame, ElementValueCallback setElementValue);

// Frees an instance and all it owns. No entry point does this (instances
// live until the process ends); tests and tools use it to stay leak-free.
void destroyInstance(DriverInstance* instance);

}  // namespace kx

#endif
