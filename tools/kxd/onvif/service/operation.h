// What every ONVIF operation of kxd onvif shares: the device it runs on,
// what it answers, and the table entry that names it by namespace and
// local name. The device, media, PTZ and imaging services each give a
// table; the dispatcher finds an operation by the request's body element.
#ifndef KXD_ONVIF_SERVICE_OPERATION_H
#define KXD_ONVIF_SERVICE_OPERATION_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "onvif/camera/camera.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif {

// One camera as an ONVIF device: what its answers say of it.
struct DeviceInfo {
  std::string name;         // --name, or the model's name
  std::string serial;       // identity.h's serialNumber
  std::string endpoint;     // identity.h's endpointUuid, for discovery
  std::string host;         // the address clients reach us at ("127.0.0.1")
  int port = 0;             // the HTTP port taken
  std::string listen;       // the address listened on, as given
  std::string streamUri;    // --stream; "" for none
  std::string snapshotUri;  // --snapshot; "" for none
  std::string line;         // the line, as the log names it
  // "http://HOST:PORT" with the host in brackets for IPv6.
  std::string baseUrl() const;
  std::string serviceUrl(const char* path) const { return baseUrl() + path; }
};

// The services' paths.
constexpr const char* kDevicePath = "/onvif/device_service";
constexpr const char* kMediaPath = "/onvif/media_service";
constexpr const char* kPtzPath = "/onvif/ptz_service";
constexpr const char* kImagingPath = "/onvif/imaging_service";

// The one profile, its configurations and node: fixed tokens, since a
// camera has exactly one of each.
constexpr const char* kProfileToken = "profile_1";
constexpr const char* kVideoSourceToken = "video_source_1";
constexpr const char* kVideoSourceConfigurationToken = "video_source_config_1";
constexpr const char* kEncoderConfigurationToken = "video_encoder_config_1";
constexpr const char* kPtzConfigurationToken = "ptz_config_1";
constexpr const char* kPtzNodeToken = "ptz_node_1";

// What the media profile's PTZ configuration and the PTZ service both say:
// the generic velocity spaces (ONVIF's PTZ service description), and the
// timeout a move without one gets (CameraOptions::defaultTimeout).
constexpr const char* kPanTiltVelocitySpace =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace";
constexpr const char* kZoomVelocitySpace =
    "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace";

// The model moves (pan/tilt or zoom): the device has a PTZ service, and the
// profile a PTZ configuration.
bool hasPtz(const CameraTraits& traits);
// The model focuses (a focus speed, or auto/manual focus): the device has an
// imaging service.
bool hasImaging(const CameraTraits& traits);

struct OperationContext {
  const SoapRequest& request;
  const DeviceInfo& device;
  const CameraTraits& traits;
  // The camera the PTZ and imaging operations drive; the device and media
  // services read only the traits (their tests give no camera).
  Camera* camera = nullptr;
};

// An answer: the response element(s) for the envelope's body, or a fault.
// driver says what the camera was asked, for the request log ("" when
// nothing).
struct OperationResult {
  std::string body;
  std::optional<SoapFault> fault;
  std::string driver;

  static OperationResult ok(std::string body, std::string driver = "") {
    return {std::move(body), std::nullopt, std::move(driver)};
  }
  static OperationResult failed(SoapFault fault, std::string driver = "") {
    return {"", std::move(fault), std::move(driver)};
  }
};

struct Operation {
  const char* ns;    // the WSDL namespace of the request element
  const char* name;  // its local name: "GetProfiles"
  std::function<OperationResult(const OperationContext&)> run;
  // Answered without a login: exactly the operations whose ONVIF access
  // class is PRE_AUTH (ONVIF's core document, "Access classes for service
  // requests", and the access class given with each operation there and in
  // the service documents).
  bool open = false;
};

std::vector<Operation> deviceOperations();
std::vector<Operation> mediaOperations();
std::vector<Operation> ptzOperations();
std::vector<Operation> imagingOperations();

// The fault a camera's refusal becomes.
SoapFault faultFor(const CameraResult& result);

// What the camera did, as an answer: response when it did it, else the
// fault; the calls it made either way.
OperationResult cameraAnswer(const CameraResult& result, const std::string& response);

// Now, as xs:dateTime in UTC: "2026-12-25T07:50:01Z".
std::string utcTimeText();

}  // namespace kxd::onvif

#endif
