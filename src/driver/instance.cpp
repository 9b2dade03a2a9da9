// Making an instance around a loaded store, and releasing one (for tests
// and tools only: the driver's instances live until the process ends).
#include "driver/instance.h"

#include "descriptor/store.h"
#include "platform/memory.h"

namespace kx {

DriverInstance* createInstance(DescriptorStore* store, const char* modelName, std::uint32_t context,
                               SendFrameCallback sendFrame, ElementValueCallback setElementValue) {
  if (store == nullptr) return nullptr;
  DriverInstance* instance = static_cast<DriverInstance*>(allocateZeroed(sizeof(DriverInstance)));
  if (instance == nullptr) {
    destroyStore(store);
    return nullptr;
  }
  instance->modelName = modelName;
  instance->context = context;
  instance->sendFrame = sendFrame;
  instance->setElementValue = setElementValue;
  instance->store = store;
  return instance;
}

void destroyInstance(DriverInstance* instance) {
  if (instance == nullptr) return;
  destroyStore(instance->store);
  release(instance->radioGroups);
  release(instance->addressMask);  // and the finished frames in its block
  release(instance);
}

}  // namespace kx
