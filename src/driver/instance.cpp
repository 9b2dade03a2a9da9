// Making an instance around a loaded store, and releasing one (for tests
// and tools only: the driver's instances live until the process ends).
#include "driver/instance.h"

#include "descriptor/store.h"
#include "driver/parameters.h"
#include "encoding/compiled_frames.h"
#include "platform/memory.h"

namespace kx {

DriverInstance* createInstance(DescriptorStore* store, const char* modelName, std::uint32_t context,
                               SendFrameCallback sendFrame, ElementValueCallback setElementValue,
                               const char* parameterText) {
  if (store == nullptr) return nullptr;
  InstanceRecord* record = static_cast<InstanceRecord*>(allocateZeroed(sizeof(InstanceRecord)));
  if (record == nullptr) {
    destroyStore(store);
    return nullptr;
  }
  DriverInstance* instance = &record->instance;
  instance->modelName = modelName;
  instance->context = context;
  instance->sendFrame = sendFrame;
  instance->setElementValue = setElementValue;
  instance->store = store;
  instance->radioGroups = nullptr;
  instance->addressMask = nullptr;
  instance->addressMaskLength = 0;
  // The address first: the address-free frames are compiled only when the
  // instance has no mask to put its own in.
  applyParameters(instance, parameterText);
  if (record->frames == nullptr && instance->addressMaskLength != kAddressRefused)
    useFramesForAddress(instance, nullptr);
  return instance;
}

void useFramesForAddress(DriverInstance* instance, const CompiledFrames* inMask) {
  InstanceRecord* record = recordOf(instance);
  record->framesMask = instance->addressMask;
  if (inMask != nullptr || instance->addressMask != nullptr) {
    record->frames = inMask;
    return;
  }
  // Without memory for them the encoders make every frame.
  if (record->own == nullptr) record->own = compileFrames(instance->store, nullptr, 0);
  record->frames = record->own;
}

void destroyInstance(DriverInstance* instance) {
  if (instance == nullptr) return;
  InstanceRecord* record = recordOf(instance);
  destroyStore(instance->store);
  release(instance->radioGroups);
  release(instance->addressMask);  // and the frames in its block
  release(record->own);
  release(record);
}

}  // namespace kx
