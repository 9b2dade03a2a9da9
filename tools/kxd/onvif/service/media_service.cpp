// The media service (trt, media.wsdl ver10): one fixed profile with the one
// video source and its configuration, the PTZ configuration when the model
// moves, and an encoder configuration when --stream gives a stream; the
// stream and snapshot URIs as the configuration gives them.
//
// The video itself never passes through kxd onvif: an encoder in front of
// the camera serves it. What the encoder configuration says of it (H.264
// Main, 1920x1080 at 25 frames a second) is what the stream is assumed to
// be; clients use it to size their players, and the stream itself tells
// them the truth.
//
// Faults (the media service description's): an unknown profile token is
// env:Sender ter:InvalidArgVal ter:NoProfile, an unknown configuration
// token ter:NoConfig; GetStreamUri without a stream is env:Receiver
// ter:Action ter:IncompleteConfiguration (the profile then has no encoder
// configuration), a multicast setup ter:InvalidStreamSetup; GetSnapshotUri
// without --snapshot is env:Receiver ter:ActionNotSupported, as the
// service capabilities say (SnapshotUri="false").
#include "onvif/service/device_capabilities.h"
#include "onvif/service/device_markup.h"
#include "onvif/service/operation.h"
#include "onvif/service/ptz_elements.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

using markup::element;
using markup::text;

// What the stream is assumed to be (see above).
constexpr int kVideoWidth = 1920;
constexpr int kVideoHeight = 1080;
constexpr int kFrameRate = 25;
constexpr int kBitrateKbps = 4096;
constexpr int kGovLength = 50;  // an I-frame every two seconds

std::string size() {
  return element("tt:Width", std::to_string(kVideoWidth)) +
         element("tt:Height", std::to_string(kVideoHeight));
}

// tt:ConfigurationEntity's start: the token, Name and UseCount (the one
// profile uses each configuration).
std::string configurationStart(const char* tag, const char* token, const char* name) {
  return std::string("<") + tag + " token=\"" + token + "\">" + element("tt:Name", name) +
         element("tt:UseCount", "1");
}

std::string videoSourceConfiguration(const char* tag) {
  return configurationStart(tag, kVideoSourceConfigurationToken, "video source") +
         element("tt:SourceToken", kVideoSourceToken) + "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
         std::to_string(kVideoWidth) + "\" height=\"" + std::to_string(kVideoHeight) + "\"/>" +
         "</" + tag + ">";
}

std::string videoEncoderConfiguration() {
  const char* tag = "tt:VideoEncoderConfiguration";
  const std::string rate = element("tt:FrameRateLimit", std::to_string(kFrameRate)) +
                           element("tt:EncodingInterval", "1") +
                           element("tt:BitrateLimit", std::to_string(kBitrateKbps));
  const std::string h264 =
      element("tt:GovLength", std::to_string(kGovLength)) + element("tt:H264Profile", "Main");
  // No multicast: the address 0.0.0.0 says so.
  const std::string multicast =
      element("tt:Address", element("tt:Type", "IPv4") + element("tt:IPv4Address", "0.0.0.0")) +
      element("tt:Port", "0") + element("tt:TTL", "0") + element("tt:AutoStart", "false");
  return configurationStart(tag, kEncoderConfigurationToken, "video encoder") +
         element("tt:Encoding", "H264") + element("tt:Resolution", size()) +
         element("tt:Quality", "5") + element("tt:RateControl", rate) + element("tt:H264", h264) +
         element("tt:Multicast", multicast) + element("tt:SessionTimeout", "PT60S") + "</" + tag +
         ">";
}

// tt:Profile's order: Name, VideoSourceConfiguration, (audio source),
// VideoEncoderConfiguration, (audio encoder, analytics), PTZConfiguration.
std::string profile(const char* tag, const OperationContext& c) {
  std::string out = std::string("<") + tag + " token=\"" + kProfileToken + "\" fixed=\"true\">" +
                    text("tt:Name", c.device.name) +
                    videoSourceConfiguration("tt:VideoSourceConfiguration");
  if (!c.device.streamUri.empty()) out += videoEncoderConfiguration();
  if (hasPtz(c.traits)) out += ptzConfiguration(c.traits, "tt:PTZConfiguration");
  return out + "</" + tag + ">";
}

SoapFault noProfile(const std::string& token) {
  return invalidArgument("ter:NoProfile", "no profile \"" + token + "\"; the one profile is \"" +
                                              kProfileToken + "\"");
}

// The request's ProfileToken names the one profile.
bool knownProfile(const OperationContext& c, SoapFault* fault) {
  const std::string token = c.request.operation.child(ns::kMedia, "ProfileToken").text();
  if (token == kProfileToken) return true;
  *fault = noProfile(token);
  return false;
}

std::string mediaUri(const char* response, const std::string& uri) {
  const std::string body = text("tt:Uri", uri) + element("tt:InvalidAfterConnect", "false") +
                           element("tt:InvalidAfterReboot", "false") +
                           element("tt:Timeout", "PT0S");
  return element(response, element("trt:MediaUri", body));
}

OperationResult getProfiles(const OperationContext& c) {
  return OperationResult::ok(element("trt:GetProfilesResponse", profile("trt:Profiles", c)));
}

OperationResult getProfile(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetProfileResponse", profile("trt:Profile", c)));
}

OperationResult getVideoSources(const OperationContext&) {
  const std::string source = std::string("<trt:VideoSources token=\"") + kVideoSourceToken + "\">" +
                             element("tt:Framerate", std::to_string(kFrameRate)) +
                             element("tt:Resolution", size()) + "</trt:VideoSources>";
  return OperationResult::ok(element("trt:GetVideoSourcesResponse", source));
}

OperationResult getVideoSourceConfigurations(const OperationContext&) {
  return OperationResult::ok(element("trt:GetVideoSourceConfigurationsResponse",
                                     videoSourceConfiguration("trt:Configurations")));
}

OperationResult getVideoSourceConfiguration(const OperationContext& c) {
  const std::string token = c.request.operation.child(ns::kMedia, "ConfigurationToken").text();
  if (token != kVideoSourceConfigurationToken)
    return OperationResult::failed(invalidArgument(
        "ter:NoConfig", "no video source configuration \"" + token + "\"; the one is \"" +
                            kVideoSourceConfigurationToken + "\""));
  return OperationResult::ok(element("trt:GetVideoSourceConfigurationResponse",
                                     videoSourceConfiguration("trt:Configuration")));
}

OperationResult getStreamUri(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  const XmlElement setup = c.request.operation.child(ns::kMedia, "StreamSetup");
  const std::string stream = setup.child(ns::kSchema, "Stream").text();
  if (stream == "RTP-Multicast")
    return OperationResult::failed(invalidArgument(
        "ter:InvalidStreamSetup", "multicast streaming is not offered; ask for RTP-Unicast"));
  if (c.device.streamUri.empty())
    return OperationResult::failed(
        {"env:Receiver", "ter:Action", "ter:IncompleteConfiguration",
         "the profile has no video encoder configuration: kxd onvif was started without --stream"});
  return OperationResult::ok(mediaUri("trt:GetStreamUriResponse", c.device.streamUri));
}

OperationResult getSnapshotUri(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  if (c.device.snapshotUri.empty())
    return OperationResult::failed(
        actionNotSupported("no snapshot URI: kxd onvif was started without --snapshot"));
  return OperationResult::ok(mediaUri("trt:GetSnapshotUriResponse", c.device.snapshotUri));
}

OperationResult getServiceCapabilities(const OperationContext& c) {
  return OperationResult::ok(
      element("trt:GetServiceCapabilitiesResponse", mediaServiceCapabilities(c.device)));
}

}  // namespace

std::vector<Operation> mediaOperations() {
  return {
      {ns::kMedia, "GetProfiles", getProfiles},
      {ns::kMedia, "GetProfile", getProfile},
      {ns::kMedia, "GetVideoSources", getVideoSources},
      {ns::kMedia, "GetVideoSourceConfigurations", getVideoSourceConfigurations},
      {ns::kMedia, "GetVideoSourceConfiguration", getVideoSourceConfiguration},
      {ns::kMedia, "GetStreamUri", getStreamUri},
      {ns::kMedia, "GetSnapshotUri", getSnapshotUri},
      {ns::kMedia, "GetServiceCapabilities", getServiceCapabilities},
  };
}

}  // namespace kxd::onvif
