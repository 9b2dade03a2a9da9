#include "onvif/service/ptz_elements.h"

#include "onvif/service/duration.h"
#include "onvif/service/operation.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif {

namespace {

std::string range(const char* axis) {
  return std::string("<tt:") + axis + "><tt:Min>-1</tt:Min><tt:Max>1</tt:Max></tt:" + axis + ">";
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
  return out + "</" + element + ">";
}

std::string ptzConfigurationOptions(const CameraTraits& traits) {
  return "<tptz:PTZConfigurationOptions><tt:Spaces>" + spaces(traits) +
         "</tt:Spaces><tt:PTZTimeout><tt:Min>PT1S</tt:Min><tt:Max>" +
         formatDuration(kLongestPtzTimeout) +
         "</tt:Max></tt:PTZTimeout></tptz:PTZConfigurationOptions>";
}

}  // namespace kxd::onvif
