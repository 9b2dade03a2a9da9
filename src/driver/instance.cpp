// Releasing an instance, for tests and tools only.
#include "driver/instance.h"

#include "descriptor/store.h"
#include "platform/memory.h"

namespace kx {

void destroyInstance(DriverInstance* instance) {
  if (instance == nullptr) return;
  destroyStore(instance->store);
  release(instance->radioGroups);
  release(instance->addressMask);  // and the finished frames in its block
  release(instance);
}

}  // namespace kx
