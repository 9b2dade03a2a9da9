// The media service's operations, run from request envelopes and read back
// by namespace: the one profile and what it holds for each kind of model
// and configuration, tokens that are wrong, the stream and snapshot URIs
// (escaped, and their faults when not configured).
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
                                         "DefaultPTZTimeout"};
  const Case cases[] = {
      {"dome with a stream",
       domeTraits(),
       true,
       {"Name", "VideoSourceConfiguration", "VideoEncoderConfiguration", "PTZConfiguration"},
       both},
      {"dome without a stream",
       domeTraits(),
       false,
       {"Name", "VideoSourceConfiguration", "PTZConfiguration"},
       both},
      {"multiplexer with a stream",
       multiplexerTraits(),
       true,
       {"Name", "VideoSourceConfiguration", "VideoEncoderConfiguration"},
       {}},
      {"multiplexer without", multiplexerTraits(), false, {"Name", "VideoSourceConfiguration"}, {}},
      {"zoom only",
       zoomOnly,
       false,
       {"Name", "VideoSourceConfiguration", "PTZConfiguration"},
       {"Name", "UseCount", "NodeToken", "DefaultContinuousZoomVelocitySpace",
        "DefaultPTZTimeout"}},
      {"pan and tilt only",
       panTiltOnly,
       false,
       {"Name", "VideoSourceConfiguration", "PTZConfiguration"},
       {"Name", "UseCount", "NodeToken", "DefaultContinuousPanTiltVelocitySpace",
        "DefaultPTZTimeout"}},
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
