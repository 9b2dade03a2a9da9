#include "onvif/service/operation.h"

#include <ctime>

namespace kxd::onvif {

std::string DeviceInfo::baseUrl() const {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool hasPtz(const CameraTraits& traits) {
  return traits.panTilt || traits.zoom != "none";
}

bool hasImaging(const CameraTraits& traits) {
  return traits.focusMove || traits.autoFocus;
}

SoapFault faultFor(const CameraResult& result) {
  switch (result.error) {
    case CameraError::None: break;
    case CameraError::NotSupported: return actionNotSupported(result.message);
    case CameraError::NoSuchPreset: return invalidArgument("ter:NoToken", result.message);
    case CameraError::NoFreePreset:
      return {"env:Receiver", "ter:Action", "ter:TooManyPresets", result.message};
    case CameraError::BadArgument: return invalidArgument("", result.message);
    case CameraError::DriverRefused:
    case CameraError::StateNotSaved: return {"env:Receiver", "ter:Action", "", result.message};
    // The request was understood and could not be carried out: the
    // generic "the requested action failed", the receiver's side.
    case CameraError::LineDown: return {"env:Receiver", "ter:Action", "", result.message};
    // The PTZ service's fault for a preset stored while the camera moves.
    case CameraError::Busy: return {"env:Receiver", "ter:Action", "ter:MovingPTZ", result.message};
    case CameraError::NameInUse: return invalidArgument("ter:PresetExist", result.message);
  }
  return {"env:Receiver", "ter:Action", "", "internal error"};
}

OperationResult cameraAnswer(const CameraResult& result, const std::string& response) {
  if (!result) return OperationResult::failed(faultFor(result), result.driverCalls);
  return OperationResult::ok(response, result.driverCalls);
}

std::string utcTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace kxd::onvif
