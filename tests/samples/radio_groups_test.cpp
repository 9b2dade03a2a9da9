// Radio groups of the samples: pressing one button of a group clears every
// other button of that group (setElementValue with "0" and the bare command
// number) and nothing else.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sample_device.h"

using namespace kxtest;

namespace {

// The bare command number of an element id "N:C".
std::string commandNumber(const std::string& id) {
  return id.substr(0, id.find(':'));
}

// Presses the button labelled so and returns the ids that were reset, with
// a check that each was set to "0" and that the press sent one frame.
std::multiset<std::string> resetBy(const SampleDevice& device, const char* label) {
  const std::vector<std::string> frames = device.run(press(label));
  EXPECT_EQ(frames.size(), 1u) << label;
  std::multiset<std::string> ids;
  for (const ElementValue& v : recorder().values) {
    EXPECT_EQ(v.value, "0");
    ids.insert(v.id);
  }
  recorder().clear();
  return ids;
}

// The command numbers of the radio elements with one of the labels, leaving
// out the element labelled except.
std::multiset<std::string> groupIds(const SampleDevice& device,
                                    const std::vector<std::string>& labels,
                                    const std::string& except) {
  std::multiset<std::string> ids;
  for (const PanelElement& e : device.elements()) {
    if (!e.radio || e.label == except) continue;
    for (const std::string& l : labels)
      if (e.label == l) ids.insert(commandNumber(e.id));
  }
  return ids;
}

TEST(MultiplexerSample, AnInputClearsTheOtherInputsOnly) {
  SampleDevice device("Generic video multiplexer", 1);
  std::vector<std::string> inputs{"Blank"};
  for (int n = 1; n <= 16; ++n) inputs.push_back("Input " + std::to_string(n));
  const std::vector<std::string> layouts{"Full screen", "4 panes", "9 panes", "16 panes"};
  for (const char* label : {"Input 3", "Input 16", "Blank"}) {
    SCOPED_TRACE(label);
    const std::multiset<std::string> reset = resetBy(device, label);
    EXPECT_EQ(reset.size(), 16u);
    EXPECT_EQ(reset, groupIds(device, inputs, label));
  }
  const std::multiset<std::string> reset = resetBy(device, "9 panes");
  EXPECT_EQ(reset, groupIds(device, layouts, "9 panes"));
  EXPECT_EQ(reset.size(), 3u);
  // Soft keys outside both groups clear nothing.
  EXPECT_TRUE(resetBy(device, "Freeze").empty());
}

TEST(ViscaSample, FocusModeAndPowerAreSeparateRadioGroups) {
  SampleDevice device("VISCA", 1);
  EXPECT_EQ(resetBy(device, "Manual focus"),
            std::multiset<std::string>{commandNumber(device.idOf("Auto focus"))});
  EXPECT_EQ(resetBy(device, "Auto focus"),
            std::multiset<std::string>{commandNumber(device.idOf("Manual focus"))});
  EXPECT_EQ(resetBy(device, "Standby"),
            std::multiset<std::string>{commandNumber(device.idOf("Power on"))});
  EXPECT_TRUE(resetBy(device, "Home").empty());
}

TEST(EverFocusEdsrSample, ACameraKeyClearsTheOtherCameraKeysOnly) {
  SampleDevice device("EverFocus EDSR", 1);
  const std::vector<std::string> cameras{
      "Camera 1", "Camera 2", "Camera 3", "Camera 4", "Camera 5 (EDSR-600)", "Camera 6 (EDSR-600)"};
  for (const char* label : {"Camera 1", "Camera 6 (EDSR-600)"}) {
    SCOPED_TRACE(label);
    const std::multiset<std::string> reset = resetBy(device, label);
    EXPECT_EQ(reset.size(), 5u);
    EXPECT_EQ(reset, groupIds(device, cameras, label));
  }
  EXPECT_TRUE(resetBy(device, "Mode").empty());
}

// Freeze is a check button, not a radio button: checking it clears nothing.
TEST(SamsungTSample, FreezeIsACheckButton) {
  SampleDevice device("Samsung-T", 1);
  EXPECT_TRUE(resetBy(device, "Freeze").empty());
  EXPECT_TRUE(resetBy(device, "Menu on").empty());
}

}  // namespace
