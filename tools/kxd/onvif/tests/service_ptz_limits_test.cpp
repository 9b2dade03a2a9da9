// The PTZ configuration's limits, wherever it is answered (the PTZ
// service's GetConfigurations and GetConfiguration, the media profile): the
// generic position spaces' ranges for the axes the model has, none for the
// axes it lacks, after DefaultPTZTimeout as tt:PTZConfiguration orders them;
// the node still offers no position space.
#include <algorithm>

#include "service_fixture.h"

namespace kxd::onvif {
namespace {

using testing::Answer;
using testing::at;
using testing::domeTraits;
using testing::multiplexerTraits;
using testing::textAt;

constexpr const char* tt = ns::kSchema;

std::vector<std::string> childNames(XmlElement e) {
  std::vector<std::string> out;
  for (const XmlElement& child : e.elements()) out.emplace_back(child.localName());
  return out;
}

// The PTZ configuration as each operation that carries it answers it.
std::vector<std::pair<std::string, XmlElement>> configurations(const CameraTraits& traits,
                                                               std::vector<Answer>* keep) {
  const DeviceInfo device = testing::localDevice();
  keep->push_back(testing::run(ptzOperations(), ns::kPtz, "GetConfigurations", "", device, traits));
  keep->push_back(testing::run(ptzOperations(), ns::kPtz, "GetConfiguration",
                               std::string("<p:PTZConfigurationToken>") + kPtzConfigurationToken +
                                   "</p:PTZConfigurationToken>",
                               device, traits));
  keep->push_back(testing::run(mediaOperations(), ns::kMedia, "GetProfiles", "", device, traits));
  return {
      {"GetConfigurations", at((*keep)[0].body, {{ns::kPtz, "PTZConfiguration"}})},
      {"GetConfiguration", at((*keep)[1].body, {{ns::kPtz, "PTZConfiguration"}})},
      {"GetProfiles", at((*keep)[2].body, {{ns::kMedia, "Profiles"}, {tt, "PTZConfiguration"}})},
  };
}

// One range of a limit: "Min..Max".
std::string span(XmlElement range, const char* axis) {
  return textAt(range, {{tt, axis}, {tt, "Min"}}) + ".." + textAt(range, {{tt, axis}, {tt, "Max"}});
}

TEST(PtzLimits, TheGenericPositionRangesForTheAxesTheModelHas) {
  CameraTraits panTiltOnly = multiplexerTraits();
  panTiltOnly.panTilt = true;
  CameraTraits zoomOnly = multiplexerTraits();
  zoomOnly.zoom = "command";
  const struct {
    const char* label;
    CameraTraits traits;
    bool panTilt, zoom;
  } cases[] = {
      {"dome", domeTraits(), true, true},
      {"pan and tilt only", panTiltOnly, true, false},
      {"zoom only", zoomOnly, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The limits claim no position: the node still offers continuous
    // velocity spaces only, so clients find no absolute move to make.
    const Answer nodes =
        testing::run(ptzOperations(), ns::kPtz, "GetNodes", "", testing::localDevice(), c.traits);
    for (const std::string& space :
         childNames(at(nodes.body, {{ns::kPtz, "PTZNode"}, {tt, "SupportedPTZSpaces"}})))
      EXPECT_NE(space.find("Velocity"), std::string::npos) << space;
    std::vector<Answer> answers;
    for (const auto& [operation, ptz] : configurations(c.traits, &answers)) {
      SCOPED_TRACE(operation);
      ASSERT_TRUE(ptz);
      // Whatever the configuration holds after DefaultPTZTimeout is the
      // limits, pan/tilt first.
      std::vector<std::string> names = childNames(ptz);
      const auto timeout = std::find(names.begin(), names.end(), "DefaultPTZTimeout");
      ASSERT_NE(timeout, names.end());
      std::vector<std::string> expected;
      if (c.panTilt) expected.emplace_back("PanTiltLimits");
      if (c.zoom) expected.emplace_back("ZoomLimits");
      EXPECT_EQ(std::vector<std::string>(timeout + 1, names.end()), expected);

      XmlElement panTilt = at(ptz, {{tt, "PanTiltLimits"}, {tt, "Range"}});
      EXPECT_EQ(bool(panTilt), c.panTilt);
      if (panTilt) {
        EXPECT_EQ(childNames(panTilt), (std::vector<std::string>{"URI", "XRange", "YRange"}));
        EXPECT_EQ(textAt(panTilt, {{tt, "URI"}}),
                  "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace");
        EXPECT_EQ(span(panTilt, "XRange"), "-1..1");
        EXPECT_EQ(span(panTilt, "YRange"), "-1..1");
      }
      XmlElement zoom = at(ptz, {{tt, "ZoomLimits"}, {tt, "Range"}});
      EXPECT_EQ(bool(zoom), c.zoom);
      if (zoom) {
        EXPECT_EQ(childNames(zoom), (std::vector<std::string>{"URI", "XRange"}));
        EXPECT_EQ(textAt(zoom, {{tt, "URI"}}),
                  "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace");
        EXPECT_EQ(span(zoom, "XRange"), "0..1");
      }
    }
  }
}

}  // namespace
}  // namespace kxd::onvif
