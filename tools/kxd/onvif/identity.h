// What an ONVIF device says of itself: the firmware version (ours), and a
// serial number that stays the same for the same camera across restarts.
#ifndef KXD_ONVIF_IDENTITY_H
#define KXD_ONVIF_IDENTITY_H

#include <cstdint>
#include <string>

namespace kxd::onvif {

// The project's version, as kxd --version prints it.
std::string firmwareVersion();

// Sixteen hex digits made from what names the camera: its model, address
// and line, and the bridge's site id when it has one. The same camera gets
// the same number on every start; two cameras of one configuration differ,
// and so do two bridges' cameras of one site when their site ids differ.
// Without a site id the number is what it has always been.
std::string serialNumber(const std::string& model, std::int32_t address, const std::string& line,
                         const std::string& siteId = "");

// An RFC 4122 UUID URN ("urn:uuid:...") derived from the serial number, for
// WS-Discovery's endpoint reference, stable across restarts as well.
std::string endpointUuid(const std::string& serial);

}  // namespace kxd::onvif

#endif
