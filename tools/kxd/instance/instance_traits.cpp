// The traits come from the same encoders and tables the driver sends with,
// so the page never guesses what the driver would do.
#include "instance/instance_traits.h"

#include <kxdll/kxdll.h>

#include "encoding/address_field.h"
#include "format/probe_frames.h"
#include "instance/host_codes.h"
#include "panel/radio_groups.h"

namespace kxd {

namespace {

// A zoom-only move carries zoom when it encodes a frame that is not the stop:
// a template without a zoom field gives the bare template for both.
bool movesCarryZoom(DescriptorStore* store) {
  const std::optional<Bytes> zoomed = moveFrame(store, 0, 0, 100);
  return zoomed && zoomed != moveFrame(store, 0, 0, 0);
}

bool zoomCommandServed(const DescriptorStore* store) {
  return commandFrame(store, kZoomSpeedCode, 100) && commandFrame(store, kZoomSpeedCode, 0);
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

}  // namespace kxd
