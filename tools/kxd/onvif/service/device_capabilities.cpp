#include "onvif/service/device_capabilities.h"

#include <initializer_list>

#include "onvif/service/device_markup.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

using markup::boolean;
using markup::element;
using markup::text;

bool hasStream(const DeviceInfo& device) {
  return !device.streamUri.empty();
}

std::string attr(const char* name, bool value) {
  return std::string(" ") + name + "=\"" + boolean(value) + "\"";
}

std::string falseAttrs(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) out += attr(name, false);
  return out;
}

// tt:DeviceCapabilities' children after XAddr; every element of
// SecurityCapabilities and SystemCapabilities is required, Network's are
// not but clients read them.
std::string legacyDevice(const DeviceInfo& device) {
  std::string network;
  for (const char* name : {"IPFilter", "ZeroConfiguration", "IPVersion6", "DynDNS"})
    network += element(std::string("tt:") + name, "false");
  std::string system;
  const std::pair<const char*, bool> systemFlags[] = {
      {"DiscoveryResolve", false}, {"DiscoveryBye", true},   {"RemoteDiscovery", false},
      {"SystemBackup", false},     {"SystemLogging", false}, {"FirmwareUpgrade", false},
  };
  for (const auto& [name, value] : systemFlags)
    system += element(std::string("tt:") + name, boolean(value));
  system += element("tt:SupportedVersions",
                    element("tt:Major", std::to_string(kServiceVersionMajor)) +
                        element("tt:Minor", std::to_string(kServiceVersionMinor)));
  std::string security;
  for (const char* name : {"TLS1.1", "TLS1.2", "OnboardKeyGeneration", "AccessPolicyConfig",
                           "X.509Token", "SAMLToken", "KerberosToken", "RELToken"})
    security += element(std::string("tt:") + name, "false");
  return element("tt:Device", text("tt:XAddr", device.serviceUrl(kDevicePath)) +
                                  element("tt:Network", network) + element("tt:System", system) +
                                  element("tt:Security", security));
}

std::string legacyMedia(const DeviceInfo& device) {
  const bool stream = hasStream(device);
  const std::string streaming = element("tt:RTPMulticast", "false") +
                                element("tt:RTP_TCP", boolean(stream)) +
                                element("tt:RTP_RTSP_TCP", boolean(stream));
  return element("tt:Media",
                 text("tt:XAddr", device.serviceUrl(kMediaPath)) +
                     element("tt:StreamingCapabilities", streaming) +
                     element("tt:Extension", element("tt:ProfileCapabilities",
                                                     element("tt:MaximumNumberOfProfiles", "1"))));
}

std::string legacyXAddrOnly(const char* name, const DeviceInfo& device, const char* path) {
  return element(name, text("tt:XAddr", device.serviceUrl(path)));
}

SoapFault noSuchService(const std::string& what) {
  return {"env:Receiver", "ter:ActionNotSupported", "ter:NoSuchService",
          "the device has no " + what + " service"};
}

}  // namespace

std::string deviceServiceCapabilities() {
  const std::string network = "<tds:Network" +
                              falseAttrs({"IPFilter", "ZeroConfiguration", "IPVersion6", "DynDNS",
                                          "Dot11Configuration", "HostnameFromDHCP"}) +
                              " NTP=\"0\"/>";
  // The security module checks both WS-Security UsernameToken digests and
  // HTTP Digest; there is no TLS.
  const std::string security =
      "<tds:Security" +
      falseAttrs({"TLS1.0", "TLS1.1", "TLS1.2", "OnboardKeyGeneration", "AccessPolicyConfig",
                  "DefaultAccessPolicy", "Dot1X", "RemoteUserHandling", "X.509Token", "SAMLToken",
                  "KerberosToken"}) +
      attr("UsernameToken", true) + attr("HttpDigest", true) + attr("RELToken", false) + "/>";
  // Discovery says Bye at exit; it resolves nothing and is not remote.
  const std::string system =
      "<tds:System" + attr("DiscoveryResolve", false) + attr("DiscoveryBye", true) +
      falseAttrs({"RemoteDiscovery", "SystemBackup", "SystemLogging", "FirmwareUpgrade",
                  "HttpFirmwareUpgrade", "HttpSystemBackup", "HttpSystemLogging",
                  "HttpSupportInformation"}) +
      "/>";
  return element("tds:Capabilities", network + security + system);
}

std::string mediaServiceCapabilities(const DeviceInfo& device) {
  const bool stream = hasStream(device);
  const std::string streaming = "<trt:StreamingCapabilities" + attr("RTPMulticast", false) +
                                attr("RTP_TCP", stream) + attr("RTP_RTSP_TCP", stream) +
                                attr("NonAggregateControl", false) +
                                attr("NoRTSPStreaming", !stream) + "/>";
  return "<trt:Capabilities" + attr("SnapshotUri", !device.snapshotUri.empty()) +
         falseAttrs({"Rotation", "VideoSourceMode", "OSD", "TemporaryOSDText", "EXICompression"}) +
         "><trt:ProfileCapabilities MaximumNumberOfProfiles=\"1\"/>" + streaming +
         "</trt:Capabilities>";
}

std::string ptzServiceCapabilities() {
  // GetStatus tells MOVING or IDLE but never a position: the line gives no
  // feedback.
  return "<tptz:Capabilities" + falseAttrs({"EFlip", "Reverse", "GetCompatibleConfigurations"}) +
         attr("MoveStatus", true) + attr("StatusPosition", false) + "/>";
}

std::string imagingServiceCapabilities() {
  return "<timg:Capabilities" + falseAttrs({"ImageStabilization", "Presets", "AdaptablePreset"}) +
         "/>";
}

std::vector<DeviceService> deviceServices(const DeviceInfo& device, const CameraTraits& traits) {
  std::vector<DeviceService> out{
      {ns::kDevice, kDevicePath, deviceServiceCapabilities()},
      {ns::kMedia, kMediaPath, mediaServiceCapabilities(device)},
  };
  if (hasPtz(traits)) out.push_back({ns::kPtz, kPtzPath, ptzServiceCapabilities()});
  if (hasImaging(traits)) out.push_back({ns::kImaging, kImagingPath, imagingServiceCapabilities()});
  return out;
}

std::optional<CapabilityCategory> capabilityCategory(const std::string& name) {
  const std::pair<const char*, CapabilityCategory> names[] = {
      {"All", CapabilityCategory::All},         {"Analytics", CapabilityCategory::Analytics},
      {"Device", CapabilityCategory::Device},   {"Events", CapabilityCategory::Events},
      {"Imaging", CapabilityCategory::Imaging}, {"Media", CapabilityCategory::Media},
      {"PTZ", CapabilityCategory::PTZ},
  };
  for (const auto& [text, category] : names)
    if (name == text) return category;
  return std::nullopt;
}

std::optional<std::string> categoryCapabilities(const std::vector<CapabilityCategory>& asked,
                                                const DeviceInfo& device,
                                                const CameraTraits& traits, SoapFault* fault) {
  bool all = asked.empty(), wantDevice = false, wantImaging = false, wantMedia = false,
       wantPtz = false;
  for (CapabilityCategory c : asked) {
    switch (c) {
      case CapabilityCategory::All: all = true; break;
      case CapabilityCategory::Device: wantDevice = true; break;
      case CapabilityCategory::Media: wantMedia = true; break;
      case CapabilityCategory::Analytics: *fault = noSuchService("analytics"); return std::nullopt;
      case CapabilityCategory::Events: *fault = noSuchService("event"); return std::nullopt;
      case CapabilityCategory::Imaging:
        if (!hasImaging(traits)) {
          *fault = noSuchService("imaging (the model has no focus commands)");
          return std::nullopt;
        }
        wantImaging = true;
        break;
      case CapabilityCategory::PTZ:
        if (!hasPtz(traits)) {
          *fault = noSuchService("PTZ (the model does not move)");
          return std::nullopt;
        }
        wantPtz = true;
        break;
    }
  }
  if (all) {
    wantDevice = wantMedia = true;
    wantImaging = hasImaging(traits);
    wantPtz = hasPtz(traits);
  }
  // onvif.xsd's order: Analytics, Device, Events, Imaging, Media, PTZ.
  std::string out;
  if (wantDevice) out += legacyDevice(device);
  if (wantImaging) out += legacyXAddrOnly("tt:Imaging", device, kImagingPath);
  if (wantMedia) out += legacyMedia(device);
  if (wantPtz) out += legacyXAddrOnly("tt:PTZ", device, kPtzPath);
  return element("tds:Capabilities", out);
}

}  // namespace kxd::onvif
