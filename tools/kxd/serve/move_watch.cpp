// The table of moves in progress, keyed by client and instance.
#include "serve/move_watch.h"

namespace kxd::serve {

void MoveWatch::note(const std::string& client, int instance, Channel channel, bool moving,
                     Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (moving)
    last_[{client, instance, channel}] = now;
  else
    last_.erase({client, instance, channel});
}

std::vector<MoveWatch::Moving> MoveWatch::takeIdle(Clock::time_point now, Clock::duration timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Moving> idle;
  for (auto it = last_.begin(); it != last_.end();) {
    if (now - it->second > timeout) {
      idle.push_back({std::get<0>(it->first), std::get<1>(it->first), std::get<2>(it->first)});
      it = last_.erase(it);
    } else {
      ++it;
    }
  }
  return idle;
}

std::vector<MoveWatch::Moving> MoveWatch::takeClient(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Moving> gone;
  for (auto it = last_.begin(); it != last_.end();) {
    if (std::get<0>(it->first) == client) {
      gone.push_back({client, std::get<1>(it->first), std::get<2>(it->first)});
      it = last_.erase(it);
    } else {
      ++it;
    }
  }
  return gone;
}

}  // namespace kxd::serve
