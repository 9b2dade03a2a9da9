// The media service (trt, media.wsdl ver10): one fixed profile with the one
// video source and its configuration, the video encoder configuration
// (video_encoder.h) and, when the model moves, the PTZ configuration; the
// encoder configuration and its options to read, and the stream and
// snapshot URIs as the configuration gives them.
//
// The encoder is whatever serves the video in front of the camera; the
// profile describes it and cannot change it, so every operation that would
// set, add or remove an encoder configuration is refused.
//
// Faults (the media service description's): an unknown profile token is
// env:Sender ter:InvalidArgVal ter:NoProfile, an unknown configuration
// token ter:NoConfig, a change to the encoder configuration ter:ConfigModify
// ("the configuration parameters are not possible to set"); GetStreamUri
// without a stream is env:Receiver ter:Action ter:IncompleteConfiguration, a
// multicast setup ter:InvalidStreamSetup; GetSnapshotUri without --snapshot
// is env:Receiver ter:ActionNotSupported, as the service capabilities say
// (SnapshotUri="false").
#include "onvif/service/device_capabilities.h"
#include "onvif/service/device_markup.h"
#include "onvif/service/operation.h"
#include "onvif/service/ptz_elements.h"
#include "onvif/service/video_encoder.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

using markup::element;
using markup::text;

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

// tt:Profile's order: Name, VideoSourceConfiguration, (audio source),
// VideoEncoderConfiguration, (audio encoder, analytics), PTZConfiguration.
std::string profile(const char* tag, const OperationContext& c) {
  std::string out = std::string("<") + tag + " token=\"" + kProfileToken + "\" fixed=\"true\">" +
                    text("tt:Name", c.device.name) +
                    videoSourceConfiguration("tt:VideoSourceConfiguration");
  out += videoEncoderConfiguration("tt:VideoEncoderConfiguration");
  if (hasPtz(c.traits)) out += ptzConfiguration(c.traits, "tt:PTZConfiguration");
  return out + "</" + tag + ">";
}

XmlElement argument(const OperationContext& c, const char* name) {
  return c.request.operation.child(ns::kMedia, name);
}

SoapFault noProfile(const std::string& token) {
  return invalidArgument("ter:NoProfile", "no profile \"" + token + "\"; the one profile is \"" +
                                              kProfileToken + "\"");
}

// The request's ProfileToken names the one profile.
bool knownProfile(const OperationContext& c, SoapFault* fault) {
  const std::string token = argument(c, "ProfileToken").text();
  if (token == kProfileToken) return true;
  *fault = noProfile(token);
  return false;
}

// token names the one configuration of its kind ("video source"...).
bool knownConfiguration(const std::string& token, const char* kind, const char* known,
                        SoapFault* fault) {
  if (token == known) return true;
  *fault = invalidArgument("ter:NoConfig", std::string("no ") + kind + " configuration \"" + token +
                                               "\"; the one is \"" + known + "\"");
  return false;
}

bool knownEncoderConfiguration(const std::string& token, SoapFault* fault) {
  return knownConfiguration(token, "video encoder", kEncoderConfigurationToken, fault);
}

// Every change to the encoder configuration: the encoder in front of the
// camera sets what the stream is, and nothing here reaches it.
OperationResult encoderCannotChange() {
  return OperationResult::failed(invalidArgument(
      "ter:ConfigModify",
      "the video encoder configuration is the video source's and cannot be changed here"));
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
                             element("tt:Resolution", videoResolution()) + "</trt:VideoSources>";
  return OperationResult::ok(element("trt:GetVideoSourcesResponse", source));
}

OperationResult getVideoSourceConfigurations(const OperationContext&) {
  return OperationResult::ok(element("trt:GetVideoSourceConfigurationsResponse",
                                     videoSourceConfiguration("trt:Configurations")));
}

OperationResult getVideoSourceConfiguration(const OperationContext& c) {
  SoapFault fault;
  if (!knownConfiguration(argument(c, "ConfigurationToken").text(), "video source",
                          kVideoSourceConfigurationToken, &fault))
    return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetVideoSourceConfigurationResponse",
                                     videoSourceConfiguration("trt:Configuration")));
}

OperationResult getVideoEncoderConfigurations(const OperationContext&) {
  return OperationResult::ok(element("trt:GetVideoEncoderConfigurationsResponse",
                                     videoEncoderConfiguration("trt:Configurations")));
}

OperationResult getVideoEncoderConfiguration(const OperationContext& c) {
  SoapFault fault;
  if (!knownEncoderConfiguration(argument(c, "ConfigurationToken").text(), &fault))
    return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetVideoEncoderConfigurationResponse",
                                     videoEncoderConfiguration("trt:Configuration")));
}

OperationResult getCompatibleVideoEncoderConfigurations(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetCompatibleVideoEncoderConfigurationsResponse",
                                     videoEncoderConfiguration("trt:Configurations")));
}

// Both tokens are optional; each one given must be right.
OperationResult getVideoEncoderConfigurationOptions(const OperationContext& c) {
  SoapFault fault;
  if (XmlElement token = argument(c, "ConfigurationToken"))
    if (!knownEncoderConfiguration(token.text(), &fault)) return OperationResult::failed(fault);
  if (argument(c, "ProfileToken") && !knownProfile(c, &fault))
    return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetVideoEncoderConfigurationOptionsResponse",
                                     element("trt:Options", videoEncoderConfigurationOptions())));
}

// Asked of the video source configuration: one encoder instance, H.264.
OperationResult getGuaranteedNumberOfVideoEncoderInstances(const OperationContext& c) {
  SoapFault fault;
  if (!knownConfiguration(argument(c, "ConfigurationToken").text(), "video source",
                          kVideoSourceConfigurationToken, &fault))
    return OperationResult::failed(fault);
  return OperationResult::ok(element("trt:GetGuaranteedNumberOfVideoEncoderInstancesResponse",
                                     element("trt:TotalNumber", "1") + element("trt:H264", "1")));
}

OperationResult setVideoEncoderConfiguration(const OperationContext& c) {
  SoapFault fault;
  const std::string token = argument(c, "Configuration").attribute("token").value_or("");
  if (!knownEncoderConfiguration(token, &fault)) return OperationResult::failed(fault);
  return encoderCannotChange();
}

OperationResult addVideoEncoderConfiguration(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  if (!knownEncoderConfiguration(argument(c, "ConfigurationToken").text(), &fault))
    return OperationResult::failed(fault);
  return encoderCannotChange();
}

OperationResult removeVideoEncoderConfiguration(const OperationContext& c) {
  SoapFault fault;
  if (!knownProfile(c, &fault)) return OperationResult::failed(fault);
  return encoderCannotChange();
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
         "the profile has no stream URI: kxd onvif was started without --stream"});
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
      {ns::kMedia, "GetVideoEncoderConfigurations", getVideoEncoderConfigurations},
      {ns::kMedia, "GetVideoEncoderConfiguration", getVideoEncoderConfiguration},
      {ns::kMedia, "GetCompatibleVideoEncoderConfigurations",
       getCompatibleVideoEncoderConfigurations},
      {ns::kMedia, "GetVideoEncoderConfigurationOptions", getVideoEncoderConfigurationOptions},
      {ns::kMedia, "GetGuaranteedNumberOfVideoEncoderInstances",
       getGuaranteedNumberOfVideoEncoderInstances},
      {ns::kMedia, "SetVideoEncoderConfiguration", setVideoEncoderConfiguration},
      {ns::kMedia, "AddVideoEncoderConfiguration", addVideoEncoderConfiguration},
      {ns::kMedia, "RemoveVideoEncoderConfiguration", removeVideoEncoderConfiguration},
      {ns::kMedia, "GetStreamUri", getStreamUri},
      {ns::kMedia, "GetSnapshotUri", getSnapshotUri},
      // Open before login: ONVIF's Media service document gives it the
      // access class PRE_AUTH.
      {ns::kMedia, "GetServiceCapabilities", getServiceCapabilities, true},
  };
}

}  // namespace kxd::onvif
