// One thread that wakes its owner when a deadline comes. The owner keeps
// the deadlines and decides what is due; the timer only knows when to call
// next, so a move that changes its deadline never races a stale one.
#ifndef KXD_ONVIF_CAMERA_MOVE_TIMER_H
#define KXD_ONVIF_CAMERA_MOVE_TIMER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kxd::onvif {

class MoveTimer {
 public:
  using Clock = std::chrono::steady_clock;
  // Called on the timer's thread, without the timer's lock, at a deadline
  // (or a little after); returns the next deadline the owner has, if any.
  using Due = std::function<std::optional<Clock::time_point>(Clock::time_point now)>;

  explicit MoveTimer(Due due);
  ~MoveTimer();  // joins the thread; a call of due that runs is finished first
  MoveTimer(const MoveTimer&) = delete;
  MoveTimer& operator=(const MoveTimer&) = delete;

  // Calls due at when, or earlier if an earlier wake is already set.
  void wakeAt(Clock::time_point when);

 private:
  void run();

  Due due_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> next_;
  bool ending_ = false;
  std::thread thread_;  // last: started once the rest is set
};

}  // namespace kxd::onvif

#endif
