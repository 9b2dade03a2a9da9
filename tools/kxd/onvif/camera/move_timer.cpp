// The wake time is cleared before the owner is called and merged with what
// the owner returns, so a wakeAt that comes in while due runs is kept.
#include "onvif/camera/move_timer.h"

#include <utility>

namespace kxd::onvif {

MoveTimer::MoveTimer(Due due) : due_(std::move(due)), thread_([this] { run(); }) {}

MoveTimer::~MoveTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MoveTimer::wakeAt(Clock::time_point when) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ && *next_ <= when) return;
    next_ = when;
  }
  changed_.notify_all();
}

void MoveTimer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    if (!next_) {
      changed_.wait(lock);
      continue;
    }
    if (Clock::now() < *next_) {
      changed_.wait_until(lock, *next_);
      continue;
    }
    next_.reset();
    lock.unlock();
    std::optional<Clock::time_point> after = due_(Clock::now());
    lock.lock();
    if (after && (!next_ || *after < *next_)) next_ = after;
  }
}

}  // namespace kxd::onvif
