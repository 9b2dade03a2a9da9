// What a camera's device says it can do, in the two forms ONVIF has: the
// services with their capability elements (GetServices and each service's
// GetServiceCapabilities, devicemgmt.wsdl, media.wsdl, ptz.wsdl,
// imaging.wsdl) and the older category form of GetCapabilities (onvif.xsd).
#ifndef KXD_ONVIF_SERVICE_DEVICE_CAPABILITIES_H
#define KXD_ONVIF_SERVICE_DEVICE_CAPABILITIES_H

#include <optional>
#include <string>
#include <vector>

#include "onvif/service/operation.h"

namespace kxd::onvif {

// The version every service reports (Major, Minor as onvif.xsd's
// OnvifVersion writes 2.6): the release whose service descriptions the
// answers follow.
constexpr int kServiceVersionMajor = 2;
constexpr int kServiceVersionMinor = 60;

// One service of the device, for GetServices.
struct DeviceService {
  const char* ns;            // its WSDL namespace
  const char* path;          // where it is served
  std::string capabilities;  // its capability element (tds:Capabilities, trt:Capabilities...)
};

// Device and media always; PTZ when the model moves; imaging when it
// focuses.
std::vector<DeviceService> deviceServices(const DeviceInfo& device, const CameraTraits& traits);

// Each service's capability element, as its GetServiceCapabilities answers
// it and GetServices embeds it.
std::string deviceServiceCapabilities();
std::string mediaServiceCapabilities(const DeviceInfo& device);
std::string ptzServiceCapabilities();
std::string imagingServiceCapabilities();

// GetCapabilities' categories, as onvif.xsd's CapabilityCategory names
// them.
enum class CapabilityCategory { All, Analytics, Device, Events, Imaging, Media, PTZ };
std::optional<CapabilityCategory> capabilityCategory(const std::string& name);

// The tds:Capabilities element of GetCapabilitiesResponse for the asked
// categories (none: all). A category the device does not have (Analytics,
// Events, PTZ for a model that does not move, Imaging for one that does
// not focus) gives the fault the ONVIF Core document gives, env:Receiver
// ter:ActionNotSupported ter:NoSuchService, in *fault.
std::optional<std::string> categoryCapabilities(const std::vector<CapabilityCategory>& asked,
                                                const DeviceInfo& device,
                                                const CameraTraits& traits, SoapFault* fault);

}  // namespace kxd::onvif

#endif
