// What a host learns of an instance beyond its capability document, read
// from the driver's own view of the descriptor: the addresses its frames
// can carry, how it zooms, and which of its check elements are radio
// buttons. kxd serve's page and kxd onvif's cameras read it.
#ifndef KXD_INSTANCE_INSTANCE_TRAITS_H
#define KXD_INSTANCE_INSTANCE_TRAITS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct DriverInstance;

namespace kxd {

struct InstanceTraits {
  // The addresses the address field carries; none when frames carry no address.
  std::optional<std::pair<std::int32_t, std::int32_t>> addressRange;
  // "move" when moves carry zoom, "command" when zoom goes through the zoom
  // speed command (kZoomSpeedCode), "none" when neither makes a frame.
  std::string zoom = "none";
  // (first command number, group) of every radio button the document
  // registered, in the driver's table order.
  std::vector<std::pair<int, int>> radioGroups;
};

// For an instance whose document was built once (its radio buttons are
// registered then). Sends nothing.
InstanceTraits readInstanceTraits(const DriverInstance* driver);

}  // namespace kxd

#endif
