// The imaging service (ver20): focus only. Continuous focus moves where the
// model has a focus speed command, focus stop, and automatic or manual
// focus where it serves both. No other imaging setting reaches a serial
// camera through its descriptor, so none is offered.
#include <cmath>
#include <cstdlib>

#include "onvif/service/device_capabilities.h"
#include "onvif/service/operation.h"
#include "onvif/xml/namespaces.h"
#include "onvif/xml/schema_types.h"

namespace kxd::onvif {

namespace {

XmlElement argument(const OperationContext& c, const char* name) {
  return c.request.operation.child(ns::kImaging, name);
}

std::optional<SoapFault> checkSource(const OperationContext& c) {
  const std::string token = argument(c, "VideoSourceToken").text();
  if (token == kVideoSourceToken) return std::nullopt;
  return invalidArgument("ter:NoSource",
                         "no video source \"" + token + "\"; the source is " + kVideoSourceToken);
}

std::string focusMode(const OperationContext& c) {
  std::optional<bool> automatic = c.camera->autoFocus();
  // Until it is set the camera's own mode is not known; ONVIF needs one.
  return automatic.value_or(false) ? "AUTO" : "MANUAL";
}

OperationResult getServiceCapabilities(const OperationContext&) {
  return OperationResult::ok("<timg:GetServiceCapabilitiesResponse>" +
                             imagingServiceCapabilities() +
                             "</timg:GetServiceCapabilitiesResponse>");
}

OperationResult getImagingSettings(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  std::string body = "<timg:GetImagingSettingsResponse><timg:ImagingSettings>";
  if (c.traits.autoFocus)
    body += "<tt:Focus><tt:AutoFocusMode>" + focusMode(c) + "</tt:AutoFocusMode></tt:Focus>";
  return OperationResult::ok(body + "</timg:ImagingSettings></timg:GetImagingSettingsResponse>");
}

OperationResult setImagingSettings(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  XmlElement settings = argument(c, "ImagingSettings");
  std::optional<std::string> mode;
  for (XmlElement e : settings.elements()) {
    XmlElement autoMode = e.child(ns::kSchema, "AutoFocusMode");
    if (!e.is(ns::kSchema, "Focus") || !autoMode || e.elements().size() != 1)
      return OperationResult::failed(invalidArgument(
          "ter:SettingsInvalid", "only Focus/AutoFocusMode can be set on this camera"));
    mode = autoMode.text();
  }
  if (!mode) return OperationResult::ok("<timg:SetImagingSettingsResponse/>");
  if (*mode != "AUTO" && *mode != "MANUAL")
    return OperationResult::failed(
        invalidArgument("ter:SettingsInvalid", "AutoFocusMode is AUTO or MANUAL"));
  return cameraAnswer(c.camera->setAutoFocus(*mode == "AUTO"),
                      "<timg:SetImagingSettingsResponse/>");
}

OperationResult getOptions(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  std::string body = "<timg:GetOptionsResponse><timg:ImagingOptions>";
  if (c.traits.autoFocus)
    body +=
        "<tt:Focus><tt:AutoFocusModes>AUTO</tt:AutoFocusModes>"
        "<tt:AutoFocusModes>MANUAL</tt:AutoFocusModes></tt:Focus>";
  return OperationResult::ok(body + "</timg:ImagingOptions></timg:GetOptionsResponse>");
}

OperationResult getMoveOptions(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  if (!c.traits.focusMove)
    return OperationResult::failed(actionNotSupported(c.traits.model + " has no focus moves"));
  return OperationResult::ok(
      "<timg:GetMoveOptionsResponse><timg:MoveOptions><tt:Continuous><tt:Speed><tt:Min>-1</tt:Min>"
      "<tt:Max>1</tt:Max></tt:Speed></tt:Continuous></timg:MoveOptions></"
      "timg:GetMoveOptionsResponse>");
}

OperationResult move(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  if (!c.traits.focusMove)
    return OperationResult::failed(actionNotSupported(c.traits.model + " has no focus moves"));
  XmlElement focus = argument(c, "Focus");
  XmlElement continuous = focus.child(ns::kSchema, "Continuous");
  if (!continuous)
    return OperationResult::failed(actionNotSupported(
        "only continuous focus moves: the camera's focus position is not known"));
  const std::string text = continuous.child(ns::kSchema, "Speed").text();
  const std::optional<double> speed = parseFiniteXsFloat(text);
  if (!speed)
    return OperationResult::failed(
        invalidArgument("ter:SettingsInvalid", "Speed \"" + text + "\" is not a finite number"));
  return cameraAnswer(c.camera->focusMove(*speed), "<timg:MoveResponse/>");
}

OperationResult stop(const OperationContext& c) {
  if (auto f = checkSource(c)) return OperationResult::failed(*f);
  if (!c.traits.focusMove)
    return OperationResult::failed(actionNotSupported(c.traits.model + " has no focus moves"));
  return cameraAnswer(c.camera->focusStop(), "<timg:StopResponse/>");
}

}  // namespace

std::vector<Operation> imagingOperations() {
  return {
      // Open before login: ONVIF's Imaging service document gives it the
      // access class PRE_AUTH.
      {ns::kImaging, "GetServiceCapabilities", getServiceCapabilities, true},
      {ns::kImaging, "GetImagingSettings", getImagingSettings},
      {ns::kImaging, "SetImagingSettings", setImagingSettings},
      {ns::kImaging, "GetOptions", getOptions},
      {ns::kImaging, "GetMoveOptions", getMoveOptions},
      {ns::kImaging, "Move", move},
      {ns::kImaging, "Stop", stop},
  };
}

}  // namespace kxd::onvif
