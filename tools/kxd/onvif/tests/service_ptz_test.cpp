// What the PTZ service refuses before the camera is asked: velocities in a
// space it does not serve or without an axis, Timeouts outside the
// configuration's range, and every PTZ operation on a model without moves
// or presets; a device without moves announces no PTZ scope.
#include <gtest/gtest.h>

#include <algorithm>

#include "onvif/service/scopes.h"
#include "service_fixture.h"

namespace kxd::onvif::testing {
namespace {

const std::string kProfile = "<p:ProfileToken>profile_1</p:ProfileToken>";

std::string velocity(const std::string& vectors, const std::string& timeout = "") {
  return kProfile + "<p:Velocity>" + vectors + "</p:Velocity>" +
         (timeout.empty() ? "" : "<p:Timeout>" + timeout + "</p:Timeout>");
}

struct RefusalCase {
  const char* label;
  CameraTraits traits;
  const char* operation;
  std::string args;
  const char* code;  // Sender or Receiver
  std::vector<const char*> subcodes;
  const char* reason;  // a piece of the reason
};

TEST(PtzService, RefusalsBeforeTheCameraIsAsked) {
  const std::string position = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
  const RefusalCase cases[] = {
      {"a position space is no velocity",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"0.5\" y=\"0\" space=\"" + position + "\"/>"),
       "Sender",
       {"InvalidArgVal", "SpaceNotSupported"},
       "PositionGenericSpace"},
      {"an unknown zoom space",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:Zoom x=\"0.5\" space=\"urn:x-nobody:zoom\"/>"),
       "Sender",
       {"InvalidArgVal", "SpaceNotSupported"},
       "urn:x-nobody:zoom"},
      {"PanTilt without y",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"0.5\"/>"),
       "Sender",
       {"InvalidArgVal", "InvalidVelocity"},
       "PanTilt has no y"},
      {"a velocity that is no number",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"fast\" y=\"0\"/>"),
       "Sender",
       {"InvalidArgVal", "InvalidVelocity"},
       "x=\"fast\" is not a finite number"},
      {"a negative Timeout is a duration, out of range",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"0.5\" y=\"0\"/>", "-PT1S"),
       "Sender",
       {"InvalidArgVal", "TimeoutNotSupported"},
       "outside the configuration's PTZTimeout range; give PT1S to PT60S"},
      {"a Timeout under the minimum",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"0.5\" y=\"0\"/>", "PT0.5S"),
       "Sender",
       {"InvalidArgVal", "TimeoutNotSupported"},
       "PT0.5S is outside"},
      {"a Timeout that is no duration",
       domeTraits(),
       "ContinuousMove",
       velocity("<tt:PanTilt x=\"0.5\" y=\"0\"/>", "5 seconds"),
       "Sender",
       {"InvalidArgVal", "TimeoutNotSupported"},
       "is not an xs:duration"},
      {"the multiplexer has no PTZ nodes",
       multiplexerTraits(),
       "GetNodes",
       "",
       "Receiver",
       {"ActionNotSupported"},
       "has no moves"},
      {"nor PTZ configurations",
       multiplexerTraits(),
       "GetConfigurations",
       "",
       "Receiver",
       {"ActionNotSupported"},
       "has no moves"},
      {"nor presets",
       multiplexerTraits(),
       "GetPresets",
       kProfile,
       "Receiver",
       {"ActionNotSupported"},
       "has no moves"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    Answer a = run(ptzOperations(), ns::kPtz, c.operation, c.args, localDevice(), c.traits);
    ASSERT_TRUE(a.result.fault);
    std::vector<std::pair<std::string, std::string>> want{{ns::kSoapEnvelope, c.code}};
    for (const char* e : c.subcodes) want.emplace_back(ns::kError, e);
    EXPECT_EQ(faultCodes(a.body), want);
    EXPECT_NE(a.result.fault->reason.find(c.reason), std::string::npos) << a.result.fault->reason;
  }
}

TEST(PtzService, AMovingModelWithoutStoredPresetsHasNoPresetList) {
  CameraTraits t = domeTraits();
  t.presetFirst = 0;
  t.presetLast = -1;  // Samsung-T: moves, no presets
  Answer a = run(ptzOperations(), ns::kPtz, "GetPresets", kProfile, localDevice(), t);
  ASSERT_TRUE(a.result.fault);
  EXPECT_EQ(faultCodes(a.body), expectedCodes("Receiver", {"ActionNotSupported"}));
}

TEST(PtzService, OnlyADeviceThatMovesAnnouncesThePtzScope) {
  const std::string ptz = "onvif://www.onvif.org/type/ptz";
  auto has = [&](const CameraTraits& t) {
    const std::vector<std::string> scopes = deviceScopes(localDevice(), t);
    return std::find(scopes.begin(), scopes.end(), ptz) != scopes.end();
  };
  EXPECT_TRUE(has(domeTraits()));
  EXPECT_FALSE(has(multiplexerTraits()));
}

}  // namespace
}  // namespace kxd::onvif::testing
