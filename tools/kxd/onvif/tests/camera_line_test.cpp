// A camera whose line is down: the request hears that its frame did not go
// out, nothing is sent while the line is away, and the stop of a move the
// line cut off goes first when it is back, by itself or before the next
// request. Also: focus moves end by themselves, and presets are not stored
// while the camera moves or under a name another preset has.
#include <gtest/gtest.h>

#include <thread>

#include "camera_test_support.h"

namespace kxd::onvif::testing {
namespace {

constexpr auto kPatience = milliseconds(2000);
const char* const kDown = "tcp:127.0.0.1:9 is down: Connection refused";
// Pelco-D at address 1.
const char* const kStop = "FF 01 00 00 00 00 01";
const char* const kPanRight = "FF 01 00 02 1F 00 22";

Velocity panRight() {
  Velocity v;
  v.pan = 0.5;
  v.tilt = 0;
  return v;
}

// The camera's own stops, as the request log would get them.
struct OwnStops {
  std::mutex mutex;
  std::vector<std::string> told;
  void hook(CameraOptions& options) {
    options.onOwnStop = [this](const std::string& why, const CameraResult& r) {
      std::lock_guard<std::mutex> lock(mutex);
      told.push_back(why + " " + r.driverCalls + (r ? " ok" : " failed"));
    };
  }
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return told;
  }
};

TEST(CameraLine, AMoveThatCannotReachTheLineIsRefusedWithTheReason) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  log.setDown(kDown);
  const CameraResult r = camera->continuousMove(panRight(), std::nullopt);
  EXPECT_EQ(r.error, CameraError::LineDown);
  EXPECT_NE(r.message.find(kDown), std::string::npos) << r.message;
  EXPECT_EQ(r.driverCalls, "kxdll_movePtz(50, 0, 0)");
  EXPECT_FALSE(camera->status().panTiltMoving) << "a move that did not go out is not running";

  const CameraResult stop = camera->stop(true, true);
  EXPECT_EQ(stop.error, CameraError::LineDown) << "a stop that did not go out is not done either";
  EXPECT_TRUE(log.take().empty());
}

TEST(CameraLine, TheCutOffMoveIsStoppedBeforeTheNextRequest) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  log.setDown(kDown);
  EXPECT_FALSE(camera->continuousMove(panRight(), std::nullopt));
  log.setDown("");
  // The frame may have reached the camera before the line fell.
  const CameraResult r = camera->continuousMove(panRight(), std::nullopt);
  ASSERT_TRUE(r) << r.message;
  EXPECT_EQ(r.driverCalls, "kxdll_movePtz(0, 0, 0); kxdll_movePtz(50, 0, 0)");
  EXPECT_EQ(log.take(), (std::vector<std::string>{kStop, kPanRight}));
}

TEST(CameraLine, WhenTheLineComesBackTheStopGoesOutByItself) {
  FrameLog log;
  OwnStops stops;
  CameraOptions options = sampleOptions("Pelco-D", 1);
  stops.hook(options);
  std::string problem;
  std::mutex problemMutex;
  options.lineProblem = [&] {
    std::lock_guard<std::mutex> lock(problemMutex);
    return problem;
  };
  std::unique_ptr<Camera> camera = openCamera(options, log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->continuousMove(panRight(), std::nullopt));
  EXPECT_EQ(log.take(), std::vector<std::string>{kPanRight});

  // The line falls while the camera pans.
  log.setDown(kDown);
  {
    std::lock_guard<std::mutex> lock(problemMutex);
    problem = kDown;
  }
  camera->lineDown();
  const Camera::Status during = camera->status();
  EXPECT_TRUE(during.unknown);
  EXPECT_EQ(during.error, kDown);
  EXPECT_FALSE(log.next(milliseconds(200))) << "nothing is sent while the line is down";

  log.setDown("");
  {
    std::lock_guard<std::mutex> lock(problemMutex);
    problem.clear();
  }
  camera->lineUp();
  std::optional<SentFrame> stop = log.next(kPatience);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->hex, kStop);
  std::this_thread::sleep_for(milliseconds(50));  // the hook runs after the frame
  EXPECT_EQ(stops.taken(), std::vector<std::string>{"(line back) kxdll_movePtz(0, 0, 0) ok"});
  EXPECT_FALSE(camera->status().unknown);
  EXPECT_FALSE(camera->status().panTiltMoving);
}

TEST(CameraLine, ATimeoutStopLostToTheLineIsOwedAndSentWhenItIsBack) {
  FrameLog log;
  OwnStops stops;
  CameraOptions options = sampleOptions("Pelco-D", 1);
  options.defaultTimeout = milliseconds(100);
  stops.hook(options);
  std::unique_ptr<Camera> camera = openCamera(options, log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->continuousMove(panRight(), std::nullopt));
  log.take();
  log.setDown(kDown);
  std::this_thread::sleep_for(milliseconds(300));
  std::vector<std::string> told = stops.taken();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "(timeout) kxdll_movePtz(0, 0, 0) failed") << "the lost stop is reported";
  EXPECT_TRUE(camera->status().unknown);

  log.setDown("");
  camera->lineUp();
  std::optional<SentFrame> stop = log.next(kPatience);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->hex, kStop);
}

TEST(CameraLine, AMoveTheLineDidNotCutIsNotStoppedAgain) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  camera->lineDown();  // the camera was at rest
  camera->lineUp();
  EXPECT_FALSE(log.next(milliseconds(200)));
  ASSERT_TRUE(camera->continuousMove(panRight(), std::nullopt));
  EXPECT_EQ(log.take(), std::vector<std::string>{kPanRight});
}

TEST(CameraFocus, AFocusMoveEndsByItselfAtTheDefaultTimeout) {
  FrameLog log;
  OwnStops stops;
  CameraOptions options = sampleOptions("Pelco-D", 1);
  options.defaultTimeout = milliseconds(150);
  stops.hook(options);
  std::unique_ptr<Camera> camera = openCamera(options, log);
  ASSERT_TRUE(camera);
  const Clock::time_point began = Clock::now();
  ASSERT_TRUE(camera->focusMove(0.5));
  ASSERT_TRUE(log.next(kPatience));  // the focus move
  std::optional<SentFrame> stop = log.next(kPatience);
  ASSERT_TRUE(stop) << "the focus move never ended";
  EXPECT_GE(stop->at - began, milliseconds(140));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(stops.taken(), std::vector<std::string>{"(timeout) kxdll_execute(19, 0) ok"});
}

TEST(CameraPreset, NotStoredWhileMovingNorUnderAnotherPresetsName) {
  FrameLog log;
  std::unique_ptr<Camera> camera = openCamera("Pelco-D", log);
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->setPreset("", "Gate", nullptr));
  ASSERT_TRUE(camera->continuousMove(panRight(), std::nullopt));
  log.take();
  EXPECT_EQ(camera->setPreset("", "Yard", nullptr).error, CameraError::Busy);
  EXPECT_TRUE(log.take().empty());
  ASSERT_TRUE(camera->stop(true, true));

  std::string token;
  const CameraResult again = camera->setPreset("", "Gate", &token);
  EXPECT_EQ(again.error, CameraError::NameInUse) << again.message;
  EXPECT_NE(again.message.find("1"), std::string::npos) << "names the preset that has it";
  EXPECT_TRUE(camera->setPreset("1", "Gate", nullptr)) << "the preset that has it may keep it";
  EXPECT_EQ(camera->presets().size(), 1u);
}

}  // namespace
}  // namespace kxd::onvif::testing
