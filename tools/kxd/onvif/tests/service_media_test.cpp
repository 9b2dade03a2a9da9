// The media service's operations, run from request envelopes and read back
// by namespace: the one profile and what it holds for each kind of model
// and configuration, the encoder configuration and its options (and the
// refusals to change it), tokens that are wrong, the stream and snapshot
// URIs (escaped, and their faults when not configured).
#include "onvif/service/video_encoder.h"
#include "service_fixture.h"

namespace kxd::onvif {
namespace {

using testing::Answer;
using testing::at;
using testing::domeTraits;
using testing::expectedCodes;
using testing::faultCodes;
using testing::localDevice;
using testing::multiplexerTraits;
using testing::textAt;

constexpr const char* trt = ns::kMedia;
constexpr const char* tt = ns::kSchema;

Answer media(const std::string& name, const std::string& args = "",
             const DeviceInfo& info = localDevice(), const CameraTraits& traits = domeTraits()) {
  return testing::run(mediaOperations(), ns::kMedia, name, args, info, traits);
}

std::string profileToken(const std::string& token) {
  return "<p:ProfileToken>" + token + "</p:ProfileToken>";
}

std::vector<std::string> childNames(XmlElement e) {
  std::vector<std::string> out;
  for (const XmlElement& child : e.elements()) {
    EXPECT_EQ(child.namespaceUri(), tt) << child.localName();
    out.emplace_back(child.localName());
  }
  return out;
}

TEST(MediaService, TheProfileOfADomeWithAStream) {
  Answer a = media("GetProfiles");
  ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
  ASSERT_TRUE(a.body.is(trt, "GetProfilesResponse"));
  ASSERT_EQ(a.body.children(trt, "Profiles").size(), 1u);
  XmlElement profile = at(a.body, {{trt, "Profiles"}});
  EXPECT_EQ(profile.attribute("token"), kProfileToken);
  EXPECT_EQ(profile.attribute("fixed"), "true");
  EXPECT_EQ(textAt(profile, {{tt, "Name"}}), "Dome 1");

  XmlElement source = at(profile, {{tt, "VideoSourceConfiguration"}});
  EXPECT_EQ(source.attribute("token"), kVideoSourceConfigurationToken);
  EXPECT_EQ(textAt(source, {{tt, "SourceToken"}}), kVideoSourceToken);
  EXPECT_EQ(at(source, {{tt, "Bounds"}}).attribute("width"), "1920");
  EXPECT_EQ(at(source, {{tt, "Bounds"}}).attribute("height"), "1080");

  XmlElement encoder = at(profile, {{tt, "VideoEncoderConfiguration"}});
  EXPECT_EQ(encoder.attribute("token"), kEncoderConfigurationToken);
  EXPECT_EQ(textAt(encoder, {{tt, "Encoding"}}), "H264");
  EXPECT_EQ(textAt(encoder, {{tt, "Resolution"}, {tt, "Width"}}), "1920");
  EXPECT_EQ(textAt(encoder, {{tt, "H264"}, {tt, "H264Profile"}}), "Main");
  // Required by the schema, though the encoder is not ours.
  EXPECT_TRUE(at(encoder, {{tt, "Multicast"}, {tt, "Address"}}));
  EXPECT_TRUE(at(encoder, {{tt, "SessionTimeout"}}));

  XmlElement ptz = at(profile, {{tt, "PTZConfiguration"}});
  EXPECT_EQ(ptz.attribute("token"), kPtzConfigurationToken);
  EXPECT_EQ(textAt(ptz, {{tt, "NodeToken"}}), kPtzNodeToken);
  EXPECT_EQ(textAt(ptz, {{tt, "DefaultContinuousPanTiltVelocitySpace"}}),
            "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace");
  EXPECT_EQ(textAt(ptz, {{tt, "DefaultContinuousZoomVelocitySpace"}}),
            "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace");
  EXPECT_EQ(textAt(ptz, {{tt, "DefaultPTZTimeout"}}), "PT10S");

  // GetProfile answers the same profile.
  Answer one = media("GetProfile", profileToken(kProfileToken));
  ASSERT_FALSE(one.result.fault);
  EXPECT_EQ(childNames(at(one.body, {{trt, "Profile"}})), childNames(profile));
}

TEST(MediaService, TheProfileHoldsWhatTheModelAndTheStreamGive) {
  CameraTraits zoomOnly = multiplexerTraits();
  zoomOnly.zoom = "command";
  CameraTraits panTiltOnly = multiplexerTraits();
  panTiltOnly.panTilt = true;
  struct Case {
    const char* label;
    CameraTraits traits;
    bool stream;
    std::vector<std::string> children;  // in tt:Profile's order
    std::vector<std::string> ptz;       // the PTZ configuration's children
  };
  const std::vector<std::string> both = {"Name",
                                         "UseCount",
                                         "NodeToken",
                                         "DefaultContinuousPanTiltVelocitySpace",
                                         "DefaultContinuousZoomVelocitySpace",
                                         "DefaultPTZTimeout",
                                         "PanTiltLimits",
                                         "ZoomLimits"};
  const std::vector<std::string> videoOnly = {"Name", "VideoSourceConfiguration",
                                              "VideoEncoderConfiguration"};
  const std::vector<std::string> withPtz = {"Name", "VideoSourceConfiguration",
                                            "VideoEncoderConfiguration", "PTZConfiguration"};
  const Case cases[] = {
      {"dome with a stream", domeTraits(), true, withPtz, both},
      {"dome without a stream", domeTraits(), false, withPtz, both},
      {"multiplexer with a stream", multiplexerTraits(), true, videoOnly, {}},
      {"multiplexer without", multiplexerTraits(), false, videoOnly, {}},
      {"zoom only",
       zoomOnly,
       false,
       withPtz,
       {"Name", "UseCount", "NodeToken", "DefaultContinuousZoomVelocitySpace", "DefaultPTZTimeout",
        "ZoomLimits"}},
      {"pan and tilt only",
       panTiltOnly,
       false,
       withPtz,
       {"Name", "UseCount", "NodeToken", "DefaultContinuousPanTiltVelocitySpace",
        "DefaultPTZTimeout", "PanTiltLimits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeviceInfo info = localDevice();
    if (!c.stream) info.streamUri.clear();
    for (const char* operation : {"GetProfiles", "GetProfile"}) {
      SCOPED_TRACE(operation);
      Answer a = media(operation, profileToken(kProfileToken), info, c.traits);
      ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
      XmlElement profile = a.body.firstElement();
      EXPECT_EQ(childNames(profile), c.children);
      XmlElement ptz = at(profile, {{tt, "PTZConfiguration"}});
      EXPECT_EQ(ptz ? childNames(ptz) : std::vector<std::string>{}, c.ptz);
    }
  }
}

TEST(MediaService, WrongTokensGetTheirFaults) {
  DeviceInfo info = localDevice();
  info.snapshotUri = "http://127.0.0.1:8554/snap.jpg";
  struct Case {
    const char* operation;
    std::string args;
    const char* subsubcode;
  };
  const Case cases[] = {
      {"GetProfile", profileToken("profile_2"), "NoProfile"},
      {"GetProfile", "", "NoProfile"},
      {"GetStreamUri", profileToken("Profile_1"), "NoProfile"},
      {"GetSnapshotUri", profileToken("main"), "NoProfile"},
      {"GetVideoSourceConfiguration", "<p:ConfigurationToken>vsc</p:ConfigurationToken>",
       "NoConfig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args);
    Answer a = media(c.operation, c.args, info);
    ASSERT_TRUE(a.body.is(ns::kSoapEnvelope, "Fault"));
    EXPECT_EQ(faultCodes(a.body), expectedCodes("Sender", {"InvalidArgVal", c.subsubcode}));
    EXPECT_EQ(a.result.fault->httpStatus(), 400);
  }
}

// Every element below e as "path=text", in document order: two answers
// that flatten alike carry the same configuration.
std::vector<std::string> flatten(XmlElement e, const std::string& path = "") {
  std::vector<std::string> out;
  for (const XmlElement& child : e.elements()) {
    const std::string here = path + "/" + std::string(child.localName());
    out.push_back(here + "=" + child.text());
    for (std::string& below : flatten(child, here)) out.push_back(std::move(below));
  }
  return out;
}

std::string configurationToken(const char* token) {
  return std::string("<p:ConfigurationToken>") + token + "</p:ConfigurationToken>";
}

DeviceInfo withoutStream() {
  DeviceInfo info = localDevice();
  info.streamUri.clear();
  return info;
}

TEST(MediaService, TheEncoderConfigurationIsThereWithoutAStream) {
  Answer sources = media("GetVideoSources", "", withoutStream());
  XmlElement source = at(sources.body, {{trt, "VideoSources"}});
  Answer a = media("GetProfiles", "", withoutStream());
  ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
  XmlElement encoder = at(a.body, {{trt, "Profiles"}, {tt, "VideoEncoderConfiguration"}});
  ASSERT_TRUE(encoder) << a.result.body;
  EXPECT_EQ(encoder.attribute("token"), kEncoderConfigurationToken);
  EXPECT_EQ(textAt(encoder, {{tt, "Encoding"}}), "H264");
  for (const char* side : {"Width", "Height"}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(textAt(encoder, {{tt, "Resolution"}, {tt, side}}),
              textAt(source, {{tt, "Resolution"}, {tt, side}}));
  }
  EXPECT_EQ(textAt(encoder, {{tt, "RateControl"}, {tt, "FrameRateLimit"}}),
            textAt(source, {{tt, "Framerate"}}));
  // tt:VideoEncoderConfiguration's sequence, every element it requires.
  EXPECT_EQ(childNames(encoder),
            (std::vector<std::string>{"Name", "UseCount", "Encoding", "Resolution", "Quality",
                                      "RateControl", "H264", "Multicast", "SessionTimeout"}));
  EXPECT_EQ(childNames(at(encoder, {{tt, "RateControl"}})),
            (std::vector<std::string>{"FrameRateLimit", "EncodingInterval", "BitrateLimit"}));
  EXPECT_EQ(childNames(at(encoder, {{tt, "H264"}})),
            (std::vector<std::string>{"GovLength", "H264Profile"}));
  EXPECT_EQ(childNames(at(encoder, {{tt, "Multicast"}})),
            (std::vector<std::string>{"Address", "Port", "TTL", "AutoStart"}));
}

TEST(MediaService, EncoderOperationsAnswerTheProfilesConfiguration) {
  for (const DeviceInfo& info : {localDevice(), withoutStream()}) {
    SCOPED_TRACE(info.streamUri.empty() ? "without a stream" : "with a stream");
    Answer profiles = media("GetProfiles", "", info);
    const std::vector<std::string> expected =
        flatten(at(profiles.body, {{trt, "Profiles"}, {tt, "VideoEncoderConfiguration"}}));
    ASSERT_FALSE(expected.empty());
    const struct {
      const char* operation;
      std::string args;
      const char* element;
    } cases[] = {
        {"GetVideoEncoderConfigurations", "", "Configurations"},
        {"GetVideoEncoderConfiguration", configurationToken(kEncoderConfigurationToken),
         "Configuration"},
        {"GetCompatibleVideoEncoderConfigurations", profileToken(kProfileToken), "Configurations"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.operation);
      Answer a = media(c.operation, c.args, info);
      ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
      EXPECT_TRUE(a.body.is(trt, std::string(c.operation) + "Response"));
      ASSERT_EQ(a.body.children(trt, c.element).size(), 1u);
      XmlElement configuration = at(a.body, {{trt, c.element}});
      EXPECT_EQ(configuration.attribute("token"), kEncoderConfigurationToken);
      EXPECT_EQ(flatten(configuration), expected);
    }
  }
}

// A range element's Min and Max hold value.
void expectRangeHolds(XmlElement range, const std::string& value) {
  ASSERT_TRUE(range) << "no range for " << value;
  EXPECT_EQ(childNames(range), (std::vector<std::string>{"Min", "Max"}));
  EXPECT_LE(std::stod(textAt(range, {{tt, "Min"}})), std::stod(value));
  EXPECT_GE(std::stod(textAt(range, {{tt, "Max"}})), std::stod(value));
}

TEST(MediaService, EncoderOptionsMatchTheOneConfiguration) {
  Answer profiles = media("GetProfiles", "", withoutStream());
  XmlElement configuration =
      at(profiles.body, {{trt, "Profiles"}, {tt, "VideoEncoderConfiguration"}});
  auto value = [&](const std::vector<testing::Step>& path) { return textAt(configuration, path); };
  const std::string tokens[] = {
      "",
      configurationToken(kEncoderConfigurationToken),
      profileToken(kProfileToken),
      configurationToken(kEncoderConfigurationToken) + profileToken(kProfileToken),
  };
  for (const std::string& args : tokens) {
    SCOPED_TRACE(args.empty() ? "no token" : args);
    Answer a = media("GetVideoEncoderConfigurationOptions", args, withoutStream());
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    XmlElement options = at(a.body, {{trt, "Options"}});
    // tt:VideoEncoderConfigurationOptions: QualityRange, (JPEG, MPEG4), H264, Extension.
    EXPECT_EQ(childNames(options), (std::vector<std::string>{"QualityRange", "H264", "Extension"}));
    expectRangeHolds(at(options, {{tt, "QualityRange"}}), value({{tt, "Quality"}}));
    // tt:H264Options, and tt:H264Options2 in the extension with the bitrate.
    const std::vector<std::string> h264 = {"ResolutionsAvailable", "GovLengthRange",
                                           "FrameRateRange", "EncodingIntervalRange",
                                           "H264ProfilesSupported"};
    std::vector<std::string> h264With = h264;
    h264With.emplace_back("BitrateRange");
    for (XmlElement h :
         {at(options, {{tt, "H264"}}), at(options, {{tt, "Extension"}, {tt, "H264"}})}) {
      ASSERT_TRUE(h);
      const bool extension = bool(h.child(tt, "BitrateRange"));
      SCOPED_TRACE(extension ? "tt:Extension/tt:H264" : "tt:H264");
      EXPECT_EQ(childNames(h), extension ? h264With : h264);
      ASSERT_EQ(h.children(tt, "ResolutionsAvailable").size(), 1u);
      EXPECT_EQ(textAt(h, {{tt, "ResolutionsAvailable"}, {tt, "Width"}}),
                value({{tt, "Resolution"}, {tt, "Width"}}));
      EXPECT_EQ(textAt(h, {{tt, "ResolutionsAvailable"}, {tt, "Height"}}),
                value({{tt, "Resolution"}, {tt, "Height"}}));
      expectRangeHolds(at(h, {{tt, "GovLengthRange"}}), value({{tt, "H264"}, {tt, "GovLength"}}));
      expectRangeHolds(at(h, {{tt, "FrameRateRange"}}),
                       value({{tt, "RateControl"}, {tt, "FrameRateLimit"}}));
      expectRangeHolds(at(h, {{tt, "EncodingIntervalRange"}}),
                       value({{tt, "RateControl"}, {tt, "EncodingInterval"}}));
      EXPECT_EQ(textAt(h, {{tt, "H264ProfilesSupported"}}),
                value({{tt, "H264"}, {tt, "H264Profile"}}));
      if (extension)
        expectRangeHolds(at(h, {{tt, "BitrateRange"}}),
                         value({{tt, "RateControl"}, {tt, "BitrateLimit"}}));
    }
  }
}

TEST(MediaService, OneH264EncoderInstanceIsGuaranteed) {
  Answer a = media("GetGuaranteedNumberOfVideoEncoderInstances",
                   configurationToken(kVideoSourceConfigurationToken), withoutStream());
  ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
  ASSERT_TRUE(a.body.is(trt, "GetGuaranteedNumberOfVideoEncoderInstancesResponse"));
  std::vector<std::pair<std::string, std::string>> children;
  for (const XmlElement& child : a.body.elements()) {
    EXPECT_EQ(child.namespaceUri(), trt);
    children.emplace_back(child.localName(), child.text());
  }
  EXPECT_EQ(children, (std::vector<std::pair<std::string, std::string>>{{"TotalNumber", "1"},
                                                                        {"H264", "1"}}));
}

TEST(MediaService, TheEncoderConfigurationCannotBeChangedAndTokensAreChecked) {
  Answer current =
      media("GetVideoEncoderConfiguration", configurationToken(kEncoderConfigurationToken));
  ASSERT_FALSE(current.result.fault);
  // The configuration as it is, sent back with a new bitrate.
  std::string configuration = videoEncoderConfiguration("p:Configuration");
  configuration.replace(configuration.find(std::to_string(kBitrateKbps)),
                        std::to_string(kBitrateKbps).size(), "8000");
  auto withToken = [&](const char* token) {
    std::string out = configuration;
    out.replace(out.find(kEncoderConfigurationToken),
                std::string(kEncoderConfigurationToken).size(), token);
    return out;
  };
  configuration += "<p:ForcePersistence>true</p:ForcePersistence>";
  const std::string bothTokens =
      profileToken(kProfileToken) + configurationToken(kEncoderConfigurationToken);
  struct Case {
    const char* operation;
    std::string args;
    const char* subsubcode;
  };
  const Case cases[] = {
      {"SetVideoEncoderConfiguration", configuration, "ConfigModify"},
      {"AddVideoEncoderConfiguration", bothTokens, "ConfigModify"},
      {"RemoveVideoEncoderConfiguration", profileToken(kProfileToken), "ConfigModify"},
      {"SetVideoEncoderConfiguration", withToken("video_encoder_config_2"), "NoConfig"},
      {"AddVideoEncoderConfiguration",
       profileToken("profile_2") + configurationToken(kEncoderConfigurationToken), "NoProfile"},
      {"AddVideoEncoderConfiguration",
       profileToken(kProfileToken) + configurationToken(kVideoSourceConfigurationToken),
       "NoConfig"},
      {"RemoveVideoEncoderConfiguration", profileToken("profile_2"), "NoProfile"},
      {"GetVideoEncoderConfiguration", configurationToken(kVideoSourceConfigurationToken),
       "NoConfig"},
      {"GetVideoEncoderConfiguration", "", "NoConfig"},
      {"GetCompatibleVideoEncoderConfigurations", profileToken("profile_2"), "NoProfile"},
      {"GetVideoEncoderConfigurationOptions", configurationToken("vec"), "NoConfig"},
      {"GetVideoEncoderConfigurationOptions", profileToken("profile_2"), "NoProfile"},
      {"GetVideoEncoderConfigurationOptions",
       configurationToken(kEncoderConfigurationToken) + profileToken("profile_2"), "NoProfile"},
      {"GetGuaranteedNumberOfVideoEncoderInstances", configurationToken(kEncoderConfigurationToken),
       "NoConfig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args);
    for (const DeviceInfo& info : {localDevice(), withoutStream()}) {
      Answer a = media(c.operation, c.args, info);
      ASSERT_TRUE(a.body.is(ns::kSoapEnvelope, "Fault")) << a.result.body;
      EXPECT_EQ(faultCodes(a.body), expectedCodes("Sender", {"InvalidArgVal", c.subsubcode}));
      EXPECT_EQ(a.result.fault->httpStatus(), 400);
      if (std::string(c.subsubcode) == "ConfigModify") {
        EXPECT_NE(a.result.fault->reason.find("video source"), std::string::npos)
            << a.result.fault->reason;
      }
    }
  }
  // Nothing changed.
  EXPECT_EQ(media("GetVideoEncoderConfiguration", configurationToken(kEncoderConfigurationToken))
                .result.body,
            current.result.body);
}

TEST(MediaService, UrisAnswerWhenConfiguredAndFaultWhenNot) {
  const std::string stream = "rtsp://127.0.0.1:8554/dome";
  const std::string snapshot = "http://127.0.0.1:8080/snap.jpg";
  struct Case {
    const char* operation;
    bool stream, snapshot;
    std::string uri;                 // "" for a fault
    std::vector<const char*> fault;  // code, then ter: subcodes
  };
  const Case cases[] = {
      {"GetStreamUri", true, false, stream, {}},
      {"GetStreamUri", false, true, "", {"Receiver", "Action", "IncompleteConfiguration"}},
      {"GetSnapshotUri", false, true, snapshot, {}},
      {"GetSnapshotUri", true, false, "", {"Receiver", "ActionNotSupported"}},
      {"GetSnapshotUri", false, false, "", {"Receiver", "ActionNotSupported"}},
  };
  const std::string setup =
      "<p:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
      "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport></p:StreamSetup>";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + (c.stream ? " stream" : "") +
                 (c.snapshot ? " snapshot" : ""));
    DeviceInfo info = localDevice();
    info.streamUri = c.stream ? stream : "";
    info.snapshotUri = c.snapshot ? snapshot : "";
    Answer a = media(c.operation, setup + profileToken(kProfileToken), info);
    if (c.uri.empty()) {
      ASSERT_TRUE(a.body.is(ns::kSoapEnvelope, "Fault"));
      std::vector<std::pair<std::string, std::string>> expected{{ns::kSoapEnvelope, c.fault[0]}};
      for (std::size_t i = 1; i < c.fault.size(); ++i)
        expected.emplace_back(ns::kError, c.fault[i]);
      EXPECT_EQ(faultCodes(a.body), expected);
      EXPECT_EQ(a.result.fault->httpStatus(), 500);
      continue;
    }
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    EXPECT_TRUE(a.body.is(trt, std::string(c.operation) + "Response"));
    XmlElement uri = at(a.body, {{trt, "MediaUri"}});
    EXPECT_EQ(textAt(uri, {{tt, "Uri"}}), c.uri);
    EXPECT_EQ(textAt(uri, {{tt, "InvalidAfterConnect"}}), "false");
    EXPECT_EQ(textAt(uri, {{tt, "InvalidAfterReboot"}}), "false");
    EXPECT_EQ(textAt(uri, {{tt, "Timeout"}}), "PT0S");
  }
}

TEST(MediaService, UrisWithMarkupComeBackEscapedAndTheSame) {
  DeviceInfo info = localDevice();
  info.streamUri = "rtsp://127.0.0.1:8554/live?user=a&channel=<1>&name=\"x\"";
  info.snapshotUri = "http://127.0.0.1/snap?a=1&b=<2>";
  const std::vector<std::pair<const char*, std::string>> uris = {
      {"GetStreamUri", info.streamUri}, {"GetSnapshotUri", info.snapshotUri}};
  for (const auto& [operation, uri] : uris) {
    SCOPED_TRACE(operation);
    Answer a = media(operation, profileToken(kProfileToken), info);
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    EXPECT_EQ(textAt(a.body, {{trt, "MediaUri"}, {tt, "Uri"}}), uri);
    EXPECT_EQ(a.result.body.find('<' + std::string("1>")), std::string::npos)
        << "the URI's markup went out unescaped";
  }
}

TEST(MediaService, MulticastIsRefusedAsAStreamSetup) {
  Answer a = media("GetStreamUri",
                   "<p:StreamSetup><tt:Stream>RTP-Multicast</tt:Stream><tt:Transport>"
                   "<tt:Protocol>UDP</tt:Protocol></tt:Transport></p:StreamSetup>" +
                       profileToken(kProfileToken));
  EXPECT_EQ(faultCodes(a.body), expectedCodes("Sender", {"InvalidArgVal", "InvalidStreamSetup"}));
}

TEST(MediaService, TheOneVideoSourceAndItsConfiguration) {
  Answer sources = media("GetVideoSources");
  ASSERT_EQ(sources.body.children(trt, "VideoSources").size(), 1u);
  XmlElement source = at(sources.body, {{trt, "VideoSources"}});
  EXPECT_EQ(source.attribute("token"), kVideoSourceToken);
  EXPECT_EQ(textAt(source, {{tt, "Framerate"}}), "25");
  EXPECT_EQ(textAt(source, {{tt, "Resolution"}, {tt, "Height"}}), "1080");

  Answer all = media("GetVideoSourceConfigurations");
  ASSERT_EQ(all.body.children(trt, "Configurations").size(), 1u);
  Answer one = media("GetVideoSourceConfiguration", std::string("<p:ConfigurationToken>") +
                                                        kVideoSourceConfigurationToken +
                                                        "</p:ConfigurationToken>");
  for (XmlElement configuration :
       {at(all.body, {{trt, "Configurations"}}), at(one.body, {{trt, "Configuration"}})}) {
    EXPECT_EQ(configuration.attribute("token"), kVideoSourceConfigurationToken);
    EXPECT_EQ(textAt(configuration, {{tt, "SourceToken"}}), kVideoSourceToken);
    EXPECT_EQ(childNames(configuration),
              (std::vector<std::string>{"Name", "UseCount", "SourceToken", "Bounds"}));
  }
}

TEST(MediaService, ServiceCapabilitiesFollowTheConfiguredUris) {
  for (const bool configured : {true, false}) {
    SCOPED_TRACE(configured ? "stream and snapshot" : "neither");
    DeviceInfo info = localDevice();
    info.streamUri = configured ? "rtsp://127.0.0.1/s" : "";
    info.snapshotUri = configured ? "http://127.0.0.1/s.jpg" : "";
    Answer a = media("GetServiceCapabilities", "", info);
    XmlElement caps = at(a.body, {{trt, "Capabilities"}});
    const std::string yes = configured ? "true" : "false";
    EXPECT_EQ(caps.attribute("SnapshotUri"), yes);
    EXPECT_EQ(at(caps, {{trt, "StreamingCapabilities"}}).attribute("RTP_RTSP_TCP"), yes);
    EXPECT_EQ(at(caps, {{trt, "StreamingCapabilities"}}).attribute("NoRTSPStreaming"),
              configured ? "false" : "true");
    EXPECT_EQ(at(caps, {{trt, "ProfileCapabilities"}}).attribute("MaximumNumberOfProfiles"), "1");
  }
}

TEST(MediaService, TheProfileNameComesOutEscapedAndAsUtf8) {
  DeviceInfo info = localDevice();
  info.name = "Cam\xE9ra & <north>";
  Answer a = media("GetProfiles", "", info);
  EXPECT_EQ(textAt(a.body, {{trt, "Profiles"}, {tt, "Name"}}), "Cam\xC3\xA9ra & <north>");
}

}  // namespace
}  // namespace kxd::onvif
