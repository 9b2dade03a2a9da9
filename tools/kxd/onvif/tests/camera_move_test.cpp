// Continuous moves and stops: ONVIF velocities become the driver's speeds
// (rounded, held at -100..100, NaN refused), zoom goes into the move or
// through the zoom speed command as the model has it, an axis left out
// keeps running, and Stop ends only the axes asked for. Frames are the
// host guide's, at address 1 (Pelco-D's checksum is the sum of bytes 1-5).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera_test_support.h"

namespace kxd::onvif::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Velocity panTilt(double pan, double tilt) {
  Velocity v;
  v.pan = pan;
  v.tilt = tilt;
  return v;
}

Velocity zoomOnly(double zoom) {
  Velocity v;
  v.zoom = zoom;
  return v;
}

Velocity all(double pan, double tilt, double zoom) {
  Velocity v = panTilt(pan, tilt);
  v.zoom = zoom;
  return v;
}

struct MoveCase {
  const char* label;
  const char* model;
  Velocity velocity;
  const char* calls;
  std::vector<std::string> frames;
};

TEST(CameraMove, VelocitiesBecomeTheModelsFrames) {
  const MoveCase cases[] = {
      {"pelco pan right",
       "Pelco-D",
       panTilt(0.5, 0),
       "kxdll_movePtz(50, 0, 0)",
       {"FF 01 00 02 1F 00 22"}},
      {"pelco tilt down",
       "Pelco-D",
       panTilt(0, -1),
       "kxdll_movePtz(0, -100, 0)",
       {"FF 01 00 10 00 3F 50"}},
      {"pelco zoom tele in the move",
       "Pelco-D",
       zoomOnly(1),
       "kxdll_movePtz(0, 0, 100)",
       {"FF 01 00 20 00 00 21"}},
      {"pelco pan and zoom in one frame",
       "Pelco-D",
       all(0.5, 0, 1),
       "kxdll_movePtz(50, 0, 100)",
       {"FF 01 00 22 1F 00 42"}},
      {"pelco all zero is the stop",
       "Pelco-D",
       all(0, 0, 0),
       "kxdll_movePtz(0, 0, 0)",
       {"FF 01 00 00 00 00 01"}},
      {"visca pan right",
       "VISCA",
       panTilt(0.5, 0),
       "kxdll_movePtz(50, 0, 0)",
       {"81 01 06 01 0C 01 02 03 FF"}},
      {"visca tilt up",
       "VISCA",
       panTilt(0, 1),
       "kxdll_movePtz(0, 100, 0)",
       {"81 01 06 01 01 14 03 01 FF"}},
      {"visca zoom by code 21",
       "VISCA",
       zoomOnly(1),
       "kxdll_execute(21, 100)",
       {"81 01 04 07 27 FF"}},
      {"visca zoom wide by code 21",
       "VISCA",
       zoomOnly(-0.5),
       "kxdll_execute(21, -50)",
       {"81 01 04 07 33 FF"}},
      {"visca pan and zoom side by side",
       "VISCA",
       all(-1, 0, 0.5),
       "kxdll_movePtz(-100, 0, 0); kxdll_execute(21, 50)",
       {"81 01 06 01 18 01 01 03 FF", "81 01 04 07 23 FF"}},
      {"basic pan with a resting zoom",
       "Pelco-D (basic)",
       all(0.5, 0, 0),
       "kxdll_movePtz(50, 0, 0)",
       {"FF 01 00 02 1F 00 22"}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.label);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    CameraResult r = camera->continuousMove(c.velocity, milliseconds(10000));
    EXPECT_TRUE(r) << r.message;
    EXPECT_EQ(r.driverCalls, c.calls);
    EXPECT_EQ(log.take(), c.frames);
  }
}

TEST(CameraMove, SpeedsAreRoundedAndHeldAtTheEnds) {
  struct Case {
    double pan;
    const char* calls;
    const char* frame;
  } cases[] = {
      {1.0, "kxdll_movePtz(100, 0, 0)", "FF 01 00 02 3F 00 42"},
      {1.5, "kxdll_movePtz(100, 0, 0)", "FF 01 00 02 3F 00 42"},
      {kInfinity, "kxdll_movePtz(100, 0, 0)", "FF 01 00 02 3F 00 42"},
      {-1.0, "kxdll_movePtz(-100, 0, 0)", "FF 01 00 04 3F 00 44"},
      {-7.0, "kxdll_movePtz(-100, 0, 0)", "FF 01 00 04 3F 00 44"},
      {-kInfinity, "kxdll_movePtz(-100, 0, 0)", "FF 01 00 04 3F 00 44"},
      // 50.51 rounds to 51 (pan speed 20), where cutting would give 50 (1F).
      {0.5051, "kxdll_movePtz(51, 0, 0)", "FF 01 00 02 20 00 23"},
      {0.5049, "kxdll_movePtz(50, 0, 0)", "FF 01 00 02 1F 00 22"},
      {-0.5051, "kxdll_movePtz(-51, 0, 0)", "FF 01 00 04 20 00 25"},
      {0.02, "kxdll_movePtz(2, 0, 0)", "FF 01 00 02 01 00 04"},
      {0.004, "kxdll_movePtz(0, 0, 0)", "FF 01 00 00 00 00 01"},
  };
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    CameraResult r = camera->continuousMove(panTilt(c.pan, 0), milliseconds(10000));
    EXPECT_TRUE(r) << r.message;
    EXPECT_EQ(r.driverCalls, c.calls);
    EXPECT_EQ(log.take(), std::vector<std::string>{c.frame});
  }
}

TEST(CameraMove, NaNIsRefusedAndNothingIsSent) {
  const Velocity velocities[] = {panTilt(kNaN, 0), panTilt(0.5, kNaN), zoomOnly(kNaN),
                                 all(0.5, 0, kNaN)};
  for (const char* model : {"Pelco-D", "VISCA"}) {
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(model, log);
    ASSERT_TRUE(camera);
    for (const Velocity& v : velocities) {
      CameraResult r = camera->continuousMove(v, std::nullopt);
      EXPECT_EQ(r.error, CameraError::BadArgument) << model;
      EXPECT_EQ(r.driverCalls, "");
      EXPECT_FALSE(camera->status().panTiltMoving);
    }
    EXPECT_TRUE(log.take().empty()) << model;
  }
}

TEST(CameraMove, AnAxisLeftOutKeepsWhatItDoes) {
  {
    SCOPED_TRACE("Pelco-D: the running pan goes into the zoom's frame");
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->continuousMove(panTilt(0.5, 0), milliseconds(10000)));
    CameraResult r = camera->continuousMove(zoomOnly(1), milliseconds(10000));
    EXPECT_EQ(r.driverCalls, "kxdll_movePtz(50, 0, 100)");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"FF 01 00 02 1F 00 22", "FF 01 00 22 1F 00 42"}));
    // And the zoom runs on when pan and tilt change.
    r = camera->continuousMove(panTilt(0, 0), milliseconds(10000));
    EXPECT_EQ(r.driverCalls, "kxdll_movePtz(0, 0, 100)");
    Camera::Status s = camera->status();
    EXPECT_FALSE(s.panTiltMoving);
    EXPECT_TRUE(s.zoomMoving);
  }
  {
    SCOPED_TRACE("VISCA: a zoom alone sends only the zoom command");
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera("VISCA", log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->continuousMove(panTilt(0.5, 0), milliseconds(10000)));
    log.take();
    CameraResult r = camera->continuousMove(zoomOnly(1), milliseconds(10000));
    EXPECT_EQ(r.driverCalls, "kxdll_execute(21, 100)");
    EXPECT_EQ(log.take(), std::vector<std::string>{"81 01 04 07 27 FF"});
    Camera::Status s = camera->status();
    EXPECT_TRUE(s.panTiltMoving);
    EXPECT_TRUE(s.zoomMoving);
  }
}

struct StopCase {
  const char* label;
  const char* model;
  bool panTilt, zoom;
  const char* calls;
  std::vector<std::string> frames;
  bool panTiltAfter, zoomAfter;
};

TEST(CameraMove, StopEndsOnlyTheAxesAskedFor) {
  const StopCase cases[] = {
      {"pelco pan/tilt keeps the zoom",
       "Pelco-D",
       true,
       false,
       "kxdll_movePtz(0, 0, 100)",
       {"FF 01 00 20 00 00 21"},
       false,
       true},
      {"pelco zoom keeps the pan",
       "Pelco-D",
       false,
       true,
       "kxdll_movePtz(50, 0, 0)",
       {"FF 01 00 02 1F 00 22"},
       true,
       false},
      {"pelco both",
       "Pelco-D",
       true,
       true,
       "kxdll_movePtz(0, 0, 0)",
       {"FF 01 00 00 00 00 01"},
       false,
       false},
      {"visca pan/tilt keeps the zoom",
       "VISCA",
       true,
       false,
       "kxdll_movePtz(0, 0, 0)",
       {"81 01 06 01 01 01 03 03 FF"},
       false,
       true},
      {"visca zoom keeps the pan",
       "VISCA",
       false,
       true,
       "kxdll_execute(21, 0)",
       {"81 01 04 07 00 FF"},
       true,
       false},
      {"visca both",
       "VISCA",
       true,
       true,
       "kxdll_movePtz(0, 0, 0); kxdll_execute(21, 0)",
       {"81 01 06 01 01 01 03 03 FF", "81 01 04 07 00 FF"},
       false,
       false},
      {"neither", "VISCA", false, false, "", {}, true, true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.label);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->continuousMove(all(0.5, 0, 1), milliseconds(10000)));
    log.take();
    CameraResult r = camera->stop(c.panTilt, c.zoom);
    EXPECT_TRUE(r) << r.message;
    EXPECT_EQ(r.driverCalls, c.calls);
    EXPECT_EQ(log.take(), c.frames);
    Camera::Status s = camera->status();
    EXPECT_EQ(s.panTiltMoving, c.panTiltAfter);
    EXPECT_EQ(s.zoomMoving, c.zoomAfter);
  }
}

TEST(CameraMove, AStopIsSentEvenWhenNothingSeemsToMove) {
  // After a restart the camera may still turn: Stop never trusts the state.
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->stop(true, true).driverCalls, "kxdll_movePtz(0, 0, 0)");
  EXPECT_EQ(log.take(), std::vector<std::string>{"FF 01 00 00 00 00 01"});
}

TEST(CameraMove, AxesTheModelLacks) {
  FrameLog log;
  {
    std::unique_ptr<Camera> mux = openCamera("Generic video multiplexer", log);
    ASSERT_TRUE(mux);
    EXPECT_EQ(mux->continuousMove(panTilt(0.5, 0), std::nullopt).error, CameraError::NotSupported);
    EXPECT_EQ(mux->continuousMove(all(0, 0, 0), std::nullopt).error, CameraError::NotSupported);
    EXPECT_EQ(mux->stop(true, true).error, CameraError::NotSupported);
  }
  {
    // Pelco-D (basic) has no zoom: a zoom is refused, a resting one ignored.
    std::unique_ptr<Camera> basic = openCamera("Pelco-D (basic)", log);
    ASSERT_TRUE(basic);
    CameraResult r = basic->continuousMove(zoomOnly(0.5), std::nullopt);
    EXPECT_EQ(r.error, CameraError::NotSupported);
    EXPECT_EQ(r.driverCalls, "");
    EXPECT_EQ(basic->stop(false, true).driverCalls, "");
    EXPECT_EQ(basic->stop(true, true).driverCalls, "kxdll_movePtz(0, 0, 0)");
  }
  EXPECT_EQ(log.take(), std::vector<std::string>{"FF 01 00 00 00 00 01"});
}

TEST(CameraMove, OpenRefusesWhatCannotBeDriven) {
  struct Case {
    const char* model;
    std::optional<std::int32_t> address;
    const char* says;
  } cases[] = {
      {"Pelco-Z", 1, "model 'Pelco-Z' is not in "},
      {"Pelco-D", 999, "address 999 is outside Pelco-D's range 0-255"},
      {"VISCA", 8, "address 8 is outside VISCA's range 0-7"},
  };
  for (const Case& c : cases) {
    FrameLog log;
    std::string error;
    EXPECT_FALSE(Camera::open(sampleOptions(c.model, c.address), log.sink(), &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(CameraMove, OpeningPrintsNothing) {
  // The driver copies its capability document to standard output.
  FrameLog log;
  ::testing::internal::CaptureStdout();
  std::unique_ptr<Camera> camera = openCamera("VISCA", log);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(camera);
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace kxd::onvif::testing
