// The scopes a camera's device announces (WS-Discovery) and lists
// (GetScopes): the fixed ONVIF scope URIs for its type and profile, and its
// name and hardware, percent-encoded.
#ifndef KXD_ONVIF_SERVICE_SCOPES_H
#define KXD_ONVIF_SERVICE_SCOPES_H

#include <string>
#include <vector>

#include "onvif/service/operation.h"

namespace kxd::onvif {

// onvif://www.onvif.org/type/ptz, .../type/video_encoder (with a stream),
// .../Profile/Streaming, .../name/NAME, .../hardware/MODEL.
std::vector<std::string> deviceScopes(const DeviceInfo& device, const CameraTraits& traits);

// Percent-encoding for a scope's last segment: every byte outside
// A-Z a-z 0-9 - . _ ~ as %XX (a blank as %20).
std::string scopeSegment(const std::string& text);

}  // namespace kxd::onvif

#endif
