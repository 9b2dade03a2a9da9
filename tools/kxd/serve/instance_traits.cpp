// The traits come from the same encoders and tables the driver sends with,
// so the page never guesses what the driver would do.
#include "serve/instance_traits.h"

#include <kxdll/kxdll.h>

#include <algorithm>

#include "encoding/address_field.h"
#include "encoding/command.h"
#include "panel/radio_groups.h"

namespace kxd::serve {

namespace {

constexpr int kMoveCapacity = 64;  // every move frame fits, as the host guide says

// A zoom-only move carries zoom when it encodes a frame that is not the stop:
// a template without a zoom field gives the bare template for both.
bool movesCarryZoom(DescriptorStore* store) {
  unsigned char zoomed[kMoveCapacity] = {};
  unsigned char stopped[kMoveCapacity] = {};
  int zoomLength = kx_encodePtz(store, 0, 0, 100, zoomed, kMoveCapacity);
  int stopLength = kx_encodePtz(store, 0, 0, 0, stopped, kMoveCapacity);
  if (zoomLength <= 0) return false;
  return zoomLength != stopLength || !std::equal(zoomed, zoomed + zoomLength, stopped);
}

bool zoomCommandServed(const DescriptorStore* store) {
  std::uint8_t frame[kx::kCommandFrameCapacity];
  return kx::encodeCommand(store, kZoomSpeedCode, 100, frame, kx::kCommandFrameCapacity) > 0 &&
         kx::encodeCommand(store, kZoomSpeedCode, 0, frame, kx::kCommandFrameCapacity) > 0;
}

}  // namespace

InstanceTraits readInstanceTraits(const DriverInstance* driver) {
  InstanceTraits traits;
  if (driver == nullptr || driver->store == nullptr) return traits;
  std::int32_t first = 0, last = 0;
  if (kx::addressRange(driver->store, &first, &last)) traits.addressRange = {first, last};
  if (movesCarryZoom(driver->store))
    traits.zoom = "move";
  else if (zoomCommandServed(driver->store))
    traits.zoom = "command";
  if (const RadioGroupTable* table = driver->radioGroups) {
    for (const kx::RadioGroupEntry& e : table->entries) {
      if (e.group == 0) break;  // used entries are an unbroken prefix
      traits.radioGroups.emplace_back(e.commandNumber, static_cast<int>(e.group));
    }
  }
  return traits;
}

}  // namespace kxd::serve
