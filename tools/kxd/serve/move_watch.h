// Which clients are moving a camera right now. A move that no stop follows
// must not go on for ever: the server stops an instance when the client
// that moved it closes its event stream, or sends no move for a while.
// Moves and zooms through the zoom speed command are watched apart, as
// each has its own stop.
#ifndef KXD_SERVE_MOVE_WATCH_H
#define KXD_SERVE_MOVE_WATCH_H

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace kxd::serve {

class MoveWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Channel { Move, ZoomCommand };
  struct Moving {
    std::string client;
    int instance;
    Channel channel;
  };

  // A move request of client for instance; moving is false for (0, 0, 0)
  // (for a zoom command: for speed 0).
  void note(const std::string& client, int instance, Channel channel, bool moving,
            Clock::time_point now);
  // The moves whose last request is older than timeout; they are forgotten.
  std::vector<Moving> takeIdle(Clock::time_point now, Clock::duration timeout);
  // The moves of a client that has gone; they are forgotten.
  std::vector<Moving> takeClient(const std::string& client);

 private:
  std::mutex mutex_;
  std::map<std::tuple<std::string, int, Channel>, Clock::time_point> last_;
};

}  // namespace kxd::serve

#endif
