// A move ends by itself: the timer sends the stop when its timeout (or the
// default, or at most the longest) has run out, a new move replaces the
// deadline of the axes it names, and stopAll stops whatever still runs.
// Windows are generous: the machine running the tests may be busy.
#include <gtest/gtest.h>

#include <thread>

#include "camera_test_support.h"

namespace kxd::onvif::testing {
namespace {

constexpr milliseconds kShort{200};
constexpr milliseconds kEarliest{150};   // a stop before this came too soon
constexpr milliseconds kPatience{3000};  // a stop after this never came

Velocity pan(double speed) {
  Velocity v;
  v.pan = speed;
  v.tilt = 0;
  return v;
}

Velocity zoom(double speed) {
  Velocity v;
  v.zoom = speed;
  return v;
}

struct TimeoutCase {
  const char* label;
  const char* model;
  Velocity velocity;
  std::optional<milliseconds> timeout;
  CameraOptions (*options)(const char* model);
  const char* stopCalls;
  const char* stopFrame;
};

CameraOptions plain(const char* model) {
  return sampleOptions(model, 1);
}
CameraOptions shortDefault(const char* model) {
  CameraOptions o = sampleOptions(model, 1);
  o.defaultTimeout = kShort;
  return o;
}
CameraOptions shortLongest(const char* model) {
  CameraOptions o = sampleOptions(model, 1);
  o.longestTimeout = kShort;
  return o;
}

TEST(CameraTimeout, TheStopComesWhenTheTimeoutEnds) {
  const TimeoutCase cases[] = {
      {"pelco with a timeout", "Pelco-D", pan(0.5), kShort, plain, "kxdll_movePtz(0, 0, 0)",
       "FF 01 00 00 00 00 01"},
      {"pelco without one takes the default", "Pelco-D", pan(0.5), std::nullopt, shortDefault,
       "kxdll_movePtz(0, 0, 0)", "FF 01 00 00 00 00 01"},
      {"a zero timeout takes the default", "Pelco-D", pan(0.5), milliseconds(0), shortDefault,
       "kxdll_movePtz(0, 0, 0)", "FF 01 00 00 00 00 01"},
      {"a long timeout is cut to the longest", "Pelco-D", pan(0.5), milliseconds(600000),
       shortLongest, "kxdll_movePtz(0, 0, 0)", "FF 01 00 00 00 00 01"},
      {"visca pan", "VISCA", pan(0.5), kShort, plain, "kxdll_movePtz(0, 0, 0)",
       "81 01 06 01 01 01 03 03 FF"},
      {"visca zoom stops by code 21", "VISCA", zoom(1), kShort, plain, "kxdll_execute(21, 0)",
       "81 01 04 07 00 FF"},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    FrameLog log;
    std::mutex mutex;
    std::vector<std::string> told;
    CameraOptions options = c.options(c.model);
    options.onOwnStop = [&](const std::string& why, const CameraResult& r) {
      std::lock_guard<std::mutex> lock(mutex);
      told.push_back(why + " " + r.driverCalls);
    };
    std::unique_ptr<Camera> camera = openCamera(options, log);
    ASSERT_TRUE(camera);
    const Clock::time_point began = Clock::now();
    ASSERT_TRUE(camera->continuousMove(c.velocity, c.timeout));
    ASSERT_TRUE(log.next(kPatience));  // the move itself
    std::optional<SentFrame> stop = log.next(kPatience);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->hex, c.stopFrame);
    EXPECT_GE(stop->at - began, kEarliest);
    EXPECT_FALSE(camera->status().panTiltMoving);
    EXPECT_FALSE(camera->status().zoomMoving);
    std::this_thread::sleep_for(milliseconds(50));  // the hook runs after the frame
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(told, std::vector<std::string>{std::string("(timeout) ") + c.stopCalls});
  }
}

TEST(CameraTimeout, MovingUntilTheDeadline) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->continuousMove(pan(0.5), milliseconds(1000)));
  EXPECT_TRUE(camera->status().panTiltMoving);
  EXPECT_FALSE(camera->status().zoomMoving);
}

TEST(CameraTimeout, ANewMoveReplacesTheDeadline) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->continuousMove(pan(0.5), kShort));
  std::this_thread::sleep_for(milliseconds(100));
  const Clock::time_point again = Clock::now();
  ASSERT_TRUE(camera->continuousMove(pan(-0.5), milliseconds(1200)));
  ASSERT_EQ(log.take(), (std::vector<std::string>{"FF 01 00 02 1F 00 22", "FF 01 00 04 1F 00 24"}));
  // The first deadline passes without a stop...
  EXPECT_FALSE(log.next(milliseconds(600)));
  EXPECT_TRUE(camera->status().panTiltMoving);
  // ...the second one brings it.
  std::optional<SentFrame> stop = log.next(kPatience);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->hex, "FF 01 00 00 00 00 01");
  EXPECT_GE(stop->at - again, milliseconds(1000));
}

TEST(CameraTimeout, EachAxisKeepsItsOwnDeadline) {
  struct Case {
    const char* model;
    const char* panTiltStop;  // at the pan's short deadline; the zoom runs on
  } cases[] = {
      {"Pelco-D", "FF 01 00 20 00 00 21"},  // zoom tele alone
      {"VISCA", "81 01 06 01 01 01 03 03 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->continuousMove(zoom(1), milliseconds(10000)));
    ASSERT_TRUE(camera->continuousMove(pan(0.5), kShort));
    log.take();
    std::optional<SentFrame> stop = log.next(kPatience);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->hex, c.panTiltStop);
    EXPECT_FALSE(camera->status().panTiltMoving);
    EXPECT_TRUE(camera->status().zoomMoving);
    EXPECT_FALSE(log.next(milliseconds(300)));
  }
}

TEST(CameraTimeout, AStopEndsTheDeadline) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("VISCA", log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->continuousMove(pan(0.5), kShort));
  ASSERT_TRUE(camera->stop(true, true));
  log.take();
  EXPECT_FALSE(log.next(milliseconds(500)));
}

TEST(CameraTimeout, AFrameThatEndsTheMoveEndsItsDeadline) {
  // On Pelco-D a focus or preset frame stops pan and tilt: a stop at the
  // old deadline would cut the preset's travel short. VISCA keeps moving.
  struct Case {
    const char* model;
    bool presetFirst;
    bool stillMoving;
  } cases[] = {{"Pelco-D", false, false}, {"Pelco-D", true, false}, {"VISCA", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.presetFirst ? " preset" : " focus"));
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    std::string token;
    if (c.presetFirst) {
      ASSERT_TRUE(camera->setPreset("", "", &token));
    }
    ASSERT_TRUE(camera->continuousMove(pan(0.5), kShort));
    ASSERT_TRUE(c.presetFirst ? camera->gotoPreset(token) : camera->focusMove(1));
    log.take();
    EXPECT_EQ(camera->status().panTiltMoving, c.stillMoving);
    EXPECT_EQ(log.next(milliseconds(600)).has_value(), c.stillMoving);
  }
}

TEST(CameraTimeout, StopAllStopsWhateverMoves) {
  struct Case {
    const char* label;
    const char* model;
    bool panning, zooming, focusing;
    const char* calls;
  } cases[] = {
      {"idle pelco", "Pelco-D", false, false, false, ""},
      {"pelco: one frame stops all", "Pelco-D", true, true, false, "kxdll_movePtz(0, 0, 0)"},
      {"pelco focusing", "Pelco-D", false, false, true, "kxdll_movePtz(0, 0, 0)"},
      {"idle visca", "VISCA", false, false, false, ""},
      {"visca each its own stop", "VISCA", true, true, true,
       "kxdll_movePtz(0, 0, 0); kxdll_execute(21, 0); kxdll_execute(19, 0)"},
      {"visca zoom only", "VISCA", false, true, false, "kxdll_execute(21, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FrameLog log;
    std::unique_ptr<Camera> camera = openCamera(c.model, log);
    ASSERT_TRUE(camera);
    if (c.focusing) {
      ASSERT_TRUE(camera->focusMove(0.5));
    }
    if (c.panning) {
      ASSERT_TRUE(camera->continuousMove(pan(0.5), milliseconds(10000)));
    }
    if (c.zooming) {
      ASSERT_TRUE(camera->continuousMove(zoom(0.5), milliseconds(10000)));
    }
    log.take();
    EXPECT_EQ(camera->stopAll().driverCalls, c.calls);
    EXPECT_FALSE(camera->status().panTiltMoving);
    EXPECT_FALSE(camera->status().zoomMoving);
    // Nothing runs on to a deadline.
    EXPECT_EQ(camera->stopAll().driverCalls, "");
  }
}

TEST(CameraTimeout, ClosingSendsNothingAndDoesNotWaitForTheDeadline) {
  FrameLog log;
  Clock::time_point began = Clock::now();
  {
    std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->continuousMove(pan(0.5), milliseconds(10000)));
  }
  EXPECT_LT(Clock::now() - began, milliseconds(5000));
  EXPECT_EQ(log.take(), std::vector<std::string>{"FF 01 00 02 1F 00 22"});
}

}  // namespace
}  // namespace kxd::onvif::testing
