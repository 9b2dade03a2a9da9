// kxdll_init: find the model in the catalogue, load its file whole into a
// store, and build the instance around it with the parameter text applied.
#include <cstdint>

#include "descriptor/catalogue.h"
#include "descriptor/store.h"
#include "driver/instance.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "platform/platform.h"

extern "C" KXDLL_API DriverInstance* KXDLL_CALL kxdll_init(uint32_t context, const char* modelName,
                                                           const char* parameterText,
                                                           SendFrameCallback sendFrame,
                                                           ElementValueCallback setElementValue,
                                                           const char* descriptorDirectory) {
  using namespace kx;
  if (modelName == nullptr) return nullptr;
  if (currentCatalogue() == nullptr) {
    if (descriptorDirectory == nullptr) return nullptr;
    scanCatalogue(descriptorDirectory);
  }
  const ModelCatalogue* catalogue = currentCatalogue();
  if (catalogue == nullptr) return nullptr;
  std::int32_t i = findModel(*catalogue, modelName);
  if (i < 0) return nullptr;

  // On the heap: host threads may have small stacks.
  std::uint8_t* buffer = static_cast<std::uint8_t*>(allocate(kDescriptorReadLimit));
  if (buffer == nullptr) return nullptr;
  std::int32_t length =
      platform::readFileHead(catalogue->descriptorPaths[i], buffer, kDescriptorReadLimit);
  if (length < 0) {
    release(buffer);
    return nullptr;
  }
  DescriptorStore* store = buildStore(buffer, length);
  release(buffer);
  if (store == nullptr) return nullptr;

  return createInstance(store, modelName, context, sendFrame, setElementValue, parameterText);
}
