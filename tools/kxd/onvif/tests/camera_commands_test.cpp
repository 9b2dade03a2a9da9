// What each shipped model can do, read without sending, and the commands
// beside moves and presets: home, auxiliary outputs, focus speed and the
// focus mode, each with the model's frame or NotSupported and no frame.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_test_support.h"

namespace kxd::onvif::testing {
namespace {

TEST(CameraCommands, TraitsOfTheShippedModels) {
  struct Case {
    const char* model;
    const char* file;
    bool panTilt;
    const char* zoom;
    int presetFirst, presetLast;
    bool presetStore, presetClear, home;
    std::vector<int> auxiliaries;
    bool focusMove, autoFocus;
    const char* settings;
  } cases[] = {
      {"Pelco-D",
       "pelco-d",
       true,
       "move",
       1,
       255,
       true,
       true,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8},
       true,
       false,
       "2400,8N1"},
      {"Pelco-P",
       "pelco-p",
       true,
       "move",
       1,
       255,
       true,
       true,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8},
       true,
       false,
       "4800,8N1"},
      {"VISCA", "visca", true, "command", 1, 16, true, true, true, {}, true, true, "9600,8N1"},
      {"Pelco-D (basic)",
       "pelco-d-basic",
       true,
       "none",
       1,
       1,
       false,
       false,
       false,
       {},
       false,
       false,
       ""},
      {"Generic video multiplexer",
       "multiplexer",
       false,
       "none",
       1,
       0,
       false,
       false,
       false,
       {},
       false,
       false,
       "9600,8N1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    const CameraTraits& t = camera->traits();
    EXPECT_EQ(t.model, c.model);
    EXPECT_EQ(t.descriptorFile, c.file);
    EXPECT_EQ(t.panTilt, c.panTilt);
    EXPECT_EQ(t.zoom, c.zoom);
    EXPECT_EQ(t.presetFirst, c.presetFirst);
    EXPECT_EQ(t.presetLast, c.presetLast);
    EXPECT_EQ(t.presetStore, c.presetStore);
    EXPECT_EQ(t.presetClear, c.presetClear);
    EXPECT_EQ(t.home, c.home);
    EXPECT_EQ(t.auxiliaries, c.auxiliaries);
    EXPECT_EQ(t.focusMove, c.focusMove);
    EXPECT_EQ(t.autoFocus, c.autoFocus);
    EXPECT_EQ(t.interfaceSettings, c.settings);
    EXPECT_TRUE(log.take().empty());  // finding out sends nothing
  }
}

TEST(CameraCommands, ModelsAreFoundByTheirFileNameToo) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera(sampleOptions("visca", 1), log);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->traits().model, "VISCA");
}

TEST(CameraCommands, HomeWhereTheModelHasIt) {
  FrameLog log;
  std::unique_ptr<Camera> visca = openCamera("VISCA", log);
  std::unique_ptr<Camera> pelco = openCamera("Pelco-D", log);
  ASSERT_TRUE(visca && pelco);
  CameraResult r = visca->gotoHome();
  EXPECT_TRUE(r) << r.message;
  EXPECT_EQ(r.driverCalls, "kxdll_execute(37, 0)");
  r = pelco->gotoHome();
  EXPECT_EQ(r.error, CameraError::NotSupported);
  EXPECT_EQ(r.driverCalls, "");
  EXPECT_NE(r.message.find("Pelco-D"), std::string::npos);
  EXPECT_EQ(log.take(), std::vector<std::string>{"81 01 06 04 FF"});
}

TEST(CameraCommands, AuxiliaryOutputs) {
  struct Case {
    const char* model;
    const char* command;
    const char* calls;  // nullptr: NotSupported
    const char* frame;
  } cases[] = {
      {"Pelco-D", "tt:Aux3|on", "kxdll_execute(66, 3)", "FF 01 00 09 00 03 0D"},
      {"Pelco-D", "tt:Aux3|off", "kxdll_execute(67, 3)", "FF 01 00 0B 00 03 0F"},
      {"Pelco-D", "tt:Aux1|On", "kxdll_execute(66, 1)", "FF 01 00 09 00 01 0B"},
      {"Pelco-D", " tt:Aux8|OFF\n", "kxdll_execute(67, 8)", "FF 01 00 0B 00 08 14"},
      {"Pelco-D", "tt:Aux9|on", nullptr, nullptr},
      {"Pelco-D", "tt:Aux0|on", nullptr, nullptr},
      {"Pelco-D", "tt:Aux03|on", nullptr, nullptr},
      {"Pelco-D", "tt:Aux3|toggle", nullptr, nullptr},
      {"Pelco-D", "tt:Aux3", nullptr, nullptr},
      {"Pelco-D", "Aux3|on", nullptr, nullptr},
      {"Pelco-D", "tt:Wiper|On", nullptr, nullptr},
      {"Pelco-D", "", nullptr, nullptr},
      {"VISCA", "tt:Aux1|on", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " '" + c.command + "'");
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    CameraResult r = camera->auxiliary(c.command);
    if (c.calls == nullptr) {
      EXPECT_EQ(r.error, CameraError::NotSupported);
      EXPECT_EQ(r.driverCalls, "");
      EXPECT_TRUE(log.take().empty());
    } else {
      EXPECT_TRUE(r) << r.message;
      EXPECT_EQ(r.driverCalls, c.calls);
      EXPECT_EQ(log.take(), std::vector<std::string>{c.frame});
    }
  }
}

TEST(CameraCommands, TheAuxiliaryTextsAdvertisedAreTheOnesTaken) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  std::vector<std::string> texts = auxiliaryCommands(camera->traits());
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts.front(), "tt:Aux1|on");
  EXPECT_EQ(texts.back(), "tt:Aux8|off");
  for (const std::string& text : texts) EXPECT_TRUE(camera->auxiliary(text)) << text;
  EXPECT_EQ(log.take().size(), 16u);
}

TEST(CameraCommands, FocusSpeedAndStop) {
  struct Case {
    const char* model;
    double speed;
    const char* calls;
    const char* frame;
  } cases[] = {
      {"Pelco-D", 0.5, "kxdll_execute(19, 50)", "FF 01 00 80 00 00 81"},
      {"Pelco-D", -2.0, "kxdll_execute(19, -100)", "FF 01 01 00 00 00 02"},
      {"Pelco-D", 0.0, "kxdll_execute(19, 0)", "FF 01 00 00 00 00 01"},
      {"VISCA", 1.0, "kxdll_execute(19, 100)", "81 01 04 08 02 FF"},
      {"VISCA", -0.25, "kxdll_execute(19, -25)", "81 01 04 08 03 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.speed));
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    CameraResult r = camera->focusMove(c.speed);
    EXPECT_TRUE(r) << r.message;
    EXPECT_EQ(r.driverCalls, c.calls);
    EXPECT_EQ(log.take(), std::vector<std::string>{c.frame});
  }
  FrameLog log;
  std::unique_ptr<Camera> visca = openCamera("VISCA", log);
  ASSERT_TRUE(visca);
  EXPECT_EQ(visca->focusStop().driverCalls, "kxdll_execute(19, 0)");
  EXPECT_EQ(visca->focusMove(std::nan("")).error, CameraError::BadArgument);
  EXPECT_EQ(log.take(), std::vector<std::string>{"81 01 04 08 00 FF"});
}

TEST(CameraCommands, FocusMode) {
  FrameLog log;
  std::unique_ptr<Camera> visca = openCamera("VISCA", log);
  std::unique_ptr<Camera> pelco = openCamera("Pelco-D", log);
  ASSERT_TRUE(visca && pelco);
  EXPECT_FALSE(visca->autoFocus().has_value());
  EXPECT_EQ(visca->setAutoFocus(true).driverCalls, "kxdll_execute(33, 0)");
  EXPECT_EQ(visca->autoFocus(), true);
  EXPECT_EQ(visca->setAutoFocus(false).driverCalls, "kxdll_execute(34, 0)");
  EXPECT_EQ(visca->autoFocus(), false);
  EXPECT_EQ(pelco->setAutoFocus(true).error, CameraError::NotSupported);
  EXPECT_FALSE(pelco->autoFocus().has_value());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"81 01 04 38 02 FF", "81 01 04 38 03 FF"}));
}

TEST(CameraCommands, AModelWithoutThemRefusesEvery) {
  FrameLog log;
  std::unique_ptr<Camera> mux = openCamera("Generic video multiplexer", log);
  ASSERT_TRUE(mux);
  EXPECT_EQ(mux->gotoHome().error, CameraError::NotSupported);
  EXPECT_EQ(mux->auxiliary("tt:Aux1|on").error, CameraError::NotSupported);
  EXPECT_EQ(mux->focusMove(0.5).error, CameraError::NotSupported);
  EXPECT_EQ(mux->focusStop().error, CameraError::NotSupported);
  EXPECT_EQ(mux->setAutoFocus(true).error, CameraError::NotSupported);
  EXPECT_EQ(mux->stopAll().driverCalls, "");
  EXPECT_TRUE(log.take().empty());
}

}  // namespace
}  // namespace kxd::onvif::testing
