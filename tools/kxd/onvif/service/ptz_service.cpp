// The PTZ service (ver20): one node and one configuration with the generic
// continuous velocity spaces, moves with timeouts, stops, presets, home and
// auxiliary commands, all through the camera. Absolute and relative moves
// are not offered: the line tells the driver nothing of where the camera
// points, so no position is ever claimed.
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "onvif/service/device_capabilities.h"
#include "onvif/service/duration.h"
#include "onvif/service/operation.h"
#include "onvif/service/ptz_elements.h"
#include "onvif/xml/namespaces.h"
#include "onvif/xml/schema_types.h"

namespace kxd::onvif {

namespace {

XmlElement argument(const OperationContext& c, const char* name) {
  return c.request.operation.child(ns::kPtz, name);
}

std::optional<SoapFault> checkProfile(const OperationContext& c) {
  const std::string token = argument(c, "ProfileToken").text();
  if (token == kProfileToken) return std::nullopt;
  return invalidArgument("ter:NoProfile",
                         "no profile \"" + token + "\"; the profile is " + kProfileToken);
}

std::optional<SoapFault> checkMoves(const OperationContext& c) {
  if (hasPtz(c.traits)) return std::nullopt;
  return actionNotSupported(c.traits.model + " has no moves");
}

// A velocity attribute: an xs:float, NaN and infinities refused.
std::optional<double> number(const std::optional<std::string>& text, bool* bad) {
  if (!text) return std::nullopt;
  std::optional<double> v = parseFiniteXsFloat(*text);
  if (!v) *bad = true;
  return v;
}

// An xs:boolean, or the default when absent.
bool flag(XmlElement e, bool absent) {
  if (!e) return absent;
  const std::string t = e.text();
  return t == "true" || t == "1";
}

OperationResult getNodes(const OperationContext& c) {
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  return OperationResult::ok("<tptz:GetNodesResponse>" + ptzNode(c.traits, "tptz:PTZNode") +
                             "</tptz:GetNodesResponse>");
}

OperationResult getNode(const OperationContext& c) {
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  const std::string token = argument(c, "NodeToken").text();
  if (token != kPtzNodeToken)
    return OperationResult::failed(
        invalidArgument("ter:NoEntity", "no PTZ node \"" + token + "\""));
  return OperationResult::ok("<tptz:GetNodeResponse>" + ptzNode(c.traits, "tptz:PTZNode") +
                             "</tptz:GetNodeResponse>");
}

OperationResult getConfigurations(const OperationContext& c) {
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  return OperationResult::ok("<tptz:GetConfigurationsResponse>" +
                             ptzConfiguration(c.traits, "tptz:PTZConfiguration") +
                             "</tptz:GetConfigurationsResponse>");
}

std::optional<SoapFault> checkConfiguration(const OperationContext& c, const char* element) {
  if (auto f = checkMoves(c)) return f;
  const std::string token = argument(c, element).text();
  if (token == kPtzConfigurationToken) return std::nullopt;
  return invalidArgument("ter:NoConfig", "no PTZ configuration \"" + token + "\"");
}

OperationResult getConfiguration(const OperationContext& c) {
  if (auto f = checkConfiguration(c, "PTZConfigurationToken")) return OperationResult::failed(*f);
  return OperationResult::ok("<tptz:GetConfigurationResponse>" +
                             ptzConfiguration(c.traits, "tptz:PTZConfiguration") +
                             "</tptz:GetConfigurationResponse>");
}

OperationResult getConfigurationOptions(const OperationContext& c) {
  if (auto f = checkConfiguration(c, "ConfigurationToken")) return OperationResult::failed(*f);
  return OperationResult::ok("<tptz:GetConfigurationOptionsResponse>" +
                             ptzConfigurationOptions(c.traits) +
                             "</tptz:GetConfigurationOptionsResponse>");
}

OperationResult getServiceCapabilities(const OperationContext&) {
  return OperationResult::ok("<tptz:GetServiceCapabilitiesResponse>" + ptzServiceCapabilities() +
                             "</tptz:GetServiceCapabilitiesResponse>");
}

// A velocity vector's space attribute: absent, or the node's velocity space.
std::optional<SoapFault> checkSpace(XmlElement vector, const char* space) {
  const std::optional<std::string> named = vector.attribute("space");
  if (!named || *named == space) return std::nullopt;
  return invalidArgument("ter:SpaceNotSupported",
                         "space \"" + *named + "\" is not served; velocities are in " + space);
}

// One axis of a velocity vector: a finite number, required.
std::optional<double> axis(XmlElement vector, const char* element, const char* name,
                           std::optional<SoapFault>* fault) {
  const std::optional<std::string> text = vector.attribute(name);
  if (!text) {
    *fault = invalidArgument("ter:InvalidVelocity",
                             std::string(element) + " has no " + name + " (give -1 to 1)");
    return std::nullopt;
  }
  bool bad = false;
  std::optional<double> v = number(text, &bad);
  if (!v)
    *fault = invalidArgument("ter:InvalidVelocity", std::string(element) + " " + name + "=\"" +
                                                        *text + "\" is not a finite number");
  return v;
}

OperationResult continuousMove(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  XmlElement velocity = argument(c, "Velocity");
  if (!velocity)
    return OperationResult::failed(invalidArgument("ter:InvalidVelocity", "no Velocity"));
  Velocity v;
  std::optional<SoapFault> fault;
  if (XmlElement panTilt = velocity.child(ns::kSchema, "PanTilt")) {
    if (auto f = checkSpace(panTilt, kPanTiltVelocitySpace)) return OperationResult::failed(*f);
    v.pan = axis(panTilt, "PanTilt", "x", &fault);
    if (!fault) v.tilt = axis(panTilt, "PanTilt", "y", &fault);
  }
  if (XmlElement zoom = velocity.child(ns::kSchema, "Zoom"); zoom && !fault) {
    if (auto f = checkSpace(zoom, kZoomVelocitySpace)) return OperationResult::failed(*f);
    v.zoom = axis(zoom, "Zoom", "x", &fault);
  }
  if (fault) return OperationResult::failed(*fault);
  std::optional<std::chrono::milliseconds> timeout;
  if (XmlElement t = argument(c, "Timeout")) {
    const std::string text = t.text();
    const std::string range =
        "give " + formatDuration(kShortestPtzTimeout) + " to " + formatDuration(kLongestPtzTimeout);
    const bool negative = !text.empty() && text[0] == '-';
    timeout = parseDuration(negative ? text.substr(1) : text);
    if (!timeout)
      return OperationResult::failed(invalidArgument(
          "ter:TimeoutNotSupported", "Timeout \"" + text + "\" is not an xs:duration; " + range));
    // A zero duration (PT0S) asks for no timeout of its own: the move
    // lasts the default, as without a Timeout. Any other duration under
    // the shortest is refused; parseDuration reads none of them as zero.
    if (negative || (timeout->count() > 0 && *timeout < kShortestPtzTimeout))
      return OperationResult::failed(invalidArgument(
          "ter:TimeoutNotSupported",
          "Timeout " + text + " is outside the configuration's PTZTimeout range; " + range));
    if (timeout->count() == 0) timeout.reset();
  }
  return cameraAnswer(c.camera->continuousMove(v, timeout), "<tptz:ContinuousMoveResponse/>");
}

OperationResult stop(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  return cameraAnswer(
      c.camera->stop(flag(argument(c, "PanTilt"), true), flag(argument(c, "Zoom"), true)),
      "<tptz:StopResponse/>");
}

OperationResult getStatus(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  const Camera::Status s = c.camera->status();
  // While the line is down nothing says whether the camera moves.
  auto state = [&s](bool moving) { return s.unknown ? "UNKNOWN" : moving ? "MOVING" : "IDLE"; };
  return OperationResult::ok(
      std::string("<tptz:GetStatusResponse><tptz:PTZStatus><tt:MoveStatus><tt:PanTilt>") +
      state(s.panTiltMoving) + "</tt:PanTilt><tt:Zoom>" + state(s.zoomMoving) +
      "</tt:Zoom></tt:MoveStatus>" +
      (s.error.empty() ? "" : "<tt:Error>" + xmlEscape(s.error) + "</tt:Error>") + "<tt:UtcTime>" +
      utcTimeText() + "</tt:UtcTime></tptz:PTZStatus></tptz:GetStatusResponse>");
}

OperationResult getPresets(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  if (auto f = checkMoves(c)) return OperationResult::failed(*f);
  if (c.traits.presetCount() == 0)
    return OperationResult::failed(actionNotSupported(c.traits.model + " stores no presets"));
  std::string body = "<tptz:GetPresetsResponse>";
  for (const Preset& p : c.camera->presets())
    body += "<tptz:Preset token=\"" + xmlEscape(p.token) + "\"><tt:Name>" + xmlEscape(p.name) +
            "</tt:Name></tptz:Preset>";
  return OperationResult::ok(body + "</tptz:GetPresetsResponse>");
}

OperationResult setPreset(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  std::string stored;
  CameraResult r = c.camera->setPreset(argument(c, "PresetToken").text(),
                                       argument(c, "PresetName").text(), &stored);
  return cameraAnswer(r, "<tptz:SetPresetResponse><tptz:PresetToken>" + xmlEscape(stored) +
                             "</tptz:PresetToken></tptz:SetPresetResponse>");
}

OperationResult gotoPreset(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  return cameraAnswer(c.camera->gotoPreset(argument(c, "PresetToken").text()),
                      "<tptz:GotoPresetResponse/>");
}

OperationResult removePreset(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  return cameraAnswer(c.camera->removePreset(argument(c, "PresetToken").text()),
                      "<tptz:RemovePresetResponse/>");
}

OperationResult gotoHome(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  return cameraAnswer(c.camera->gotoHome(), "<tptz:GotoHomePositionResponse/>");
}

OperationResult setHome(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  // No command of the host guide stores a home position.
  return OperationResult::failed({"env:Receiver", "ter:Action", "ter:CannotOverwriteHome",
                                  c.traits.model + " cannot store a home position"});
}

OperationResult sendAuxiliary(const OperationContext& c) {
  if (auto f = checkProfile(c)) return OperationResult::failed(*f);
  return cameraAnswer(c.camera->auxiliary(argument(c, "AuxiliaryData").text()),
                      "<tptz:SendAuxiliaryCommandResponse><tptz:AuxiliaryResponse>" +
                          xmlEscape(argument(c, "AuxiliaryData").text()) +
                          "</tptz:AuxiliaryResponse></tptz:SendAuxiliaryCommandResponse>");
}

}  // namespace

std::vector<Operation> ptzOperations() {
  return {
      // Open before login: ONVIF's PTZ service document gives it the
      // access class PRE_AUTH.
      {ns::kPtz, "GetServiceCapabilities", getServiceCapabilities, true},
      {ns::kPtz, "GetNodes", getNodes},
      {ns::kPtz, "GetNode", getNode},
      {ns::kPtz, "GetConfigurations", getConfigurations},
      {ns::kPtz, "GetConfiguration", getConfiguration},
      {ns::kPtz, "GetConfigurationOptions", getConfigurationOptions},
      {ns::kPtz, "ContinuousMove", continuousMove},
      {ns::kPtz, "Stop", stop},
      {ns::kPtz, "GetStatus", getStatus},
      {ns::kPtz, "GetPresets", getPresets},
      {ns::kPtz, "SetPreset", setPreset},
      {ns::kPtz, "GotoPreset", gotoPreset},
      {ns::kPtz, "RemovePreset", removePreset},
      {ns::kPtz, "GotoHomePosition", gotoHome},
      {ns::kPtz, "SetHomePosition", setHome},
      {ns::kPtz, "SendAuxiliaryCommand", sendAuxiliary},
  };
}

}  // namespace kxd::onvif
