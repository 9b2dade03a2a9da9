#include "onvif/service/ptz_elements.h"

#include "onvif/service/duration.h"
#include "onvif/service/operation.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif {

namespace {

// The generic position spaces (ONVIF's PTZ service description): pan and
// tilt -1..1, zoom 0..1. The configuration's limits are their whole range:
// clients read them to scale their controls, nothing is narrowed, and the
// node still offers no absolute move in these spaces.
constexpr const char* kPanTiltPositionSpace =
    "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
constexpr const char* kZoomPositionSpace =
    "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace";

// A tt:FloatRange element.
std::string range(const char* axis, const char* min = "-1", const char* max = "1") {
  return std::string("<tt:") + axis + "><tt:Min>" + min + "</tt:Min><tt:Max>" + max +
         "</tt:Max></tt:" + axis + ">";
}

// PanTiltLimits (a tt:Space2DDescription) and ZoomLimits (a
// tt:Space1DDescription), for the axes the model has.
std::string limits(const CameraTraits& traits) {
  std::string out;
  if (traits.panTilt)
    out += std::string("<tt:PanTiltLimits><tt:Range><tt:URI>") + kPanTiltPositionSpace +
           "</tt:URI>" + range("XRange") + range("YRange") + "</tt:Range></tt:PanTiltLimits>";
  if (traits.zoom != "none")
    out += std::string("<tt:ZoomLimits><tt:Range><tt:URI>") + kZoomPositionSpace + "</tt:URI>" +
           range("XRange", "0", "1") + "</tt:Range></tt:ZoomLimits>";
  return out;
}

std::string spaces(const CameraTraits& traits) {
  std::string out;
  if (traits.panTilt)
    out += std::string("<tt:ContinuousPanTiltVelocitySpace><tt:URI>") + kPanTiltVelocitySpace +
           "</tt:URI>" + range("XRange") + range("YRange") + "</tt:ContinuousPanTiltVelocitySpace>";
  if (traits.zoom != "none")
    out += std::string("<tt:ContinuousZoomVelocitySpace><tt:URI>") + kZoomVelocitySpace +
           "</tt:URI>" + range("XRange") + "</tt:ContinuousZoomVelocitySpace>";
  return out;
}

}  // namespace

std::string ptzNode(const CameraTraits& traits, const char* element) {
  std::string out = std::string("<") + element + " token=\"" + kPtzNodeToken +
                    "\" FixedHomePosition=\"true\"><tt:Name>" + xmlEscape(traits.model) +
                    "</tt:Name><tt:SupportedPTZSpaces>" + spaces(traits) +
                    "</tt:SupportedPTZSpaces><tt:MaximumNumberOfPresets>" +
                    std::to_string(traits.presetCount()) +
                    "</tt:MaximumNumberOfPresets><tt:HomeSupported>" +
                    (traits.home ? "true" : "false") + "</tt:HomeSupported>";
  for (const std::string& command : auxiliaryCommands(traits))
    out += "<tt:AuxiliaryCommands>" + xmlEscape(command) + "</tt:AuxiliaryCommands>";
  return out + "</" + element + ">";
}

// tt:PTZConfiguration's order: NodeToken, the default spaces, DefaultPTZSpeed,
// DefaultPTZTimeout, PanTiltLimits, ZoomLimits.
std::string ptzConfiguration(const CameraTraits& traits, const char* element) {
  std::string out = std::string("<") + element + " token=\"" + kPtzConfigurationToken +
                    "\"><tt:Name>PTZ</tt:Name><tt:UseCount>1</tt:UseCount><tt:NodeToken>" +
                    kPtzNodeToken + "</tt:NodeToken>";
  if (traits.panTilt)
    out += std::string("<tt:DefaultContinuousPanTiltVelocitySpace>") + kPanTiltVelocitySpace +
           "</tt:DefaultContinuousPanTiltVelocitySpace>";
  if (traits.zoom != "none")
    out += std::string("<tt:DefaultContinuousZoomVelocitySpace>") + kZoomVelocitySpace +
           "</tt:DefaultContinuousZoomVelocitySpace>";
  out += "<tt:DefaultPTZTimeout>" + formatDuration(kDefaultPtzTimeout) + "</tt:DefaultPTZTimeout>";
  return out + limits(traits) + "</" + element + ">";
}

std::string ptzConfigurationOptions(const CameraTraits& traits) {
  return "<tptz:PTZConfigurationOptions><tt:Spaces>" + spaces(traits) +
         "</tt:Spaces><tt:PTZTimeout><tt:Min>" + formatDuration(kShortestPtzTimeout) +
         "</tt:Min><tt:Max>" + formatDuration(kLongestPtzTimeout) +
         "</tt:Max></tt:PTZTimeout></tptz:PTZConfigurationOptions>";
}

}  // namespace kxd::onvif
