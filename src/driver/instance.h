// Driver instances: the driver's own record around the public one, their
// making from a loaded store, and what the rest of the driver needs to know
// about an instance's address state.
#ifndef KXDLL_DRIVER_INSTANCE_H
#define KXDLL_DRIVER_INSTANCE_H

#include <cstdint>

#include "kxdll/kxdll.h"

struct CompiledFrames;

namespace kx {

// addressMaskLength while the instance refuses to send: the last address
// set is one the address field cannot carry, or its mask could not get
// memory; sending without it could reach the wrong device.
constexpr int32_t kAddressRefused = -1;

// What the driver keeps of an instance beyond the host's eight fields,
// which come first: the instance a host holds is this record's start.
struct InstanceRecord {
  DriverInstance instance;
  // The frames compiled for the current address, or null (calls then use
  // the encoders): in the address mask's block when there is a mask, else
  // the address-free ones (own).
  const CompiledFrames* frames;
  CompiledFrames* own;
  // The mask the frames were compiled with: a mask that a host set by
  // hand is not in them, and its frames come from the encoders.
  const unsigned char* framesMask;
};

inline InstanceRecord* recordOf(DriverInstance* instance) {
  return reinterpret_cast<InstanceRecord*>(instance);
}
inline const InstanceRecord* recordOf(const DriverInstance* instance) {
  return reinterpret_cast<const InstanceRecord*>(instance);
}

// The compiled frames for the instance's mask as it is now, or null.
inline const CompiledFrames* framesOf(const DriverInstance* instance) {
  const InstanceRecord* record = recordOf(instance);
  return record->framesMask == instance->addressMask ? record->frames : nullptr;
}

inline bool instanceMaySend(const DriverInstance* instance) {
  return instance != nullptr && instance->sendFrame != nullptr &&
         instance->addressMaskLength != kAddressRefused;
}

// A new instance owning store (taken whatever the result), with no radio
// groups, the parameter text applied (null: none) and its frames compiled
// for the address that gives; null when memory cannot be had. kxdll_init
// makes every instance it hands out this way; tools and tests that load a
// descriptor themselves do too: an instance must come from here, as only
// this gives the driver's part.
DriverInstance* createInstance(DescriptorStore* store, const char* modelName, std::uint32_t context,
                               SendFrameCallback sendFrame, ElementValueCallback setElementValue,
                               const char* parameterText = nullptr);

// Points the instance at the frames for its current address: those in its
// mask's block, else the address-free ones (compiled now if need be).
void useFramesForAddress(DriverInstance* instance, const CompiledFrames* inMask);

// Frees an instance and all it owns. No entry point does this (instances
// live until the process ends); tests and tools use it to stay leak-free.
void destroyInstance(DriverInstance* instance);

}  // namespace kx

#endif
