// Collects a line's events for the tests and waits for one that matches.
#ifndef KXD_LINE_TESTS_EVENTS_H
#define KXD_LINE_TESTS_EVENTS_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "line/line.h"

namespace kxline::testing {

class Events {
 public:
  Line::EventHandler handler() {
    return [this](const LineEvent& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(e);
      changed_.notify_all();
    };
  }
  std::optional<LineEvent> waitFor(const std::function<bool(const LineEvent&)>& match,
                                   std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<LineEvent> found;
    changed_.wait_for(lock, wait, [&] {
      for (const LineEvent& e : events_)
        if (match(e)) {
          found = e;
          return true;
        }
      return false;
    });
    return found;
  }
  std::vector<LineEvent> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LineEvent> events_;
};

inline auto stateIs(LineState::Kind kind, const std::string& reasonPiece = "") {
  return [kind, reasonPiece](const LineEvent& e) {
    return e.kind == LineEvent::Kind::State && e.state.kind == kind &&
           e.state.reason.find(reasonPiece) != std::string::npos;
  };
}

inline auto kindIs(LineEvent::Kind kind) {
  return [kind](const LineEvent& e) { return e.kind == kind; };
}

}  // namespace kxline::testing

#endif
