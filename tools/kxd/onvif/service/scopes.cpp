#include "onvif/service/scopes.h"

#include <cstdio>

namespace kxd::onvif {

std::string scopeSegment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::vector<std::string> deviceScopes(const DeviceInfo& device, const CameraTraits& traits) {
  const std::string base = "onvif://www.onvif.org/";
  std::vector<std::string> scopes;
  if (hasPtz(traits)) scopes.push_back(base + "type/ptz");
  if (!device.streamUri.empty()) scopes.push_back(base + "type/video_encoder");
  scopes.push_back(base + "Profile/Streaming");
  scopes.push_back(base + "name/" + scopeSegment(device.name));
  scopes.push_back(base + "hardware/" + scopeSegment(traits.model));
  return scopes;
}

}  // namespace kxd::onvif
