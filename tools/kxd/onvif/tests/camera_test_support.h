// What the camera tests share: a frame sink that keeps each frame (as hex,
// with the time it came) for the test to wait on, a camera of a shipped
// model opened with it, and a scratch directory for state files.
#ifndef KXD_ONVIF_TESTS_CAMERA_TEST_SUPPORT_H
#define KXD_ONVIF_TESTS_CAMERA_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "format/bytes.h"
#include "onvif/camera/camera.h"

namespace kxd::onvif::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct SentFrame {
  Clock::time_point at;
  std::string hex;
};

// Declare it before the camera that sends into it, so that it outlives it.
// Like a line, it can be down: it then takes no frame and says why.
class FrameLog {
 public:
  Camera::FrameSink sink() {
    return [this](const std::uint8_t* frame, std::size_t length) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!down_.empty()) {
        ++refused_;
        return down_;
      }
      frames_.push_back({Clock::now(), formatHex(frame, length)});
      changed_.notify_all();
      return std::string();
    };
  }
  // "" for up, else why every frame is refused.
  void setDown(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    down_ = why;
  }
  std::string down() {
    std::lock_guard<std::mutex> lock(mutex_);
    return down_;
  }
  int refused() {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }
  // The frames sent since the last take, as hex.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> hex;
    for (std::size_t i = taken_; i < frames_.size(); ++i) hex.push_back(frames_[i].hex);
    taken_ = frames_.size();
    return hex;
  }
  // The next frame not taken yet, waiting for it up to within; taken.
  std::optional<SentFrame> next(milliseconds within) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, within, [this] { return frames_.size() > taken_; }))
      return std::nullopt;
    return frames_[taken_++];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SentFrame> frames_;
  std::size_t taken_ = 0;
  std::string down_;
  int refused_ = 0;
};

inline CameraOptions sampleOptions(const std::string& model, std::optional<std::int32_t> address) {
  CameraOptions o;
  o.directory = KXD_SAMPLES_DIR;
  o.model = model;
  o.address = address;
  return o;
}

inline std::unique_ptr<Camera> openCamera(const CameraOptions& options, FrameLog& log) {
  std::string error;
  std::unique_ptr<Camera> camera = Camera::open(options, log.sink(), &error);
  EXPECT_TRUE(camera) << error;
  return camera;
}

// Every test model at address 1, whose frames the host guide and the
// descriptors' sources give.
inline std::unique_ptr<Camera> openCamera(const std::string& model, FrameLog& log) {
  return openCamera(sampleOptions(model, 1), log);
}

// A directory of its own for one test, removed with it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxd-camera-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty());
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kxd::onvif::testing

#endif
