// kxd serve: a reference host that puts a descriptor directory's control
// panels in the browser. An HTTP server on the loopback address serves the
// page and a JSON API over the driver's entry points, streams the frames
// and element values the driver produces as server-sent events, and writes
// every frame to the device line it owns.
#ifndef KXD_SERVE_SERVER_H
#define KXD_SERVE_SERVER_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "serve/driver_host.h"
#include "serve/events.h"
#include "serve/line.h"
#include "serve/move_watch.h"

namespace kxd::http {
class Router;
class Server;
struct Request;
struct Response;
}  // namespace kxd::http

namespace kxd::serve {

struct ServeOptions {
  std::string directory;
  std::optional<std::string> model;  // created at start and offered first
  std::optional<int> address;
  std::string listen = "127.0.0.1";
  int port = 0;  // 0: any free port
  LineTarget line;
  SerialOverride serial;
  std::chrono::milliseconds moveTimeout{1000};  // a move with no follow-up is stopped then
  std::string token;                            // empty: a fresh random one
};

class Server {
 public:
  // The largest request body: an API call's JSON is a few hundred bytes.
  static constexpr std::size_t kPayloadLimit = 64 * 1024;
  // Event streams open at once: one per page.
  static constexpr std::size_t kStreamLimit = 16;
  // How long a frame may wait for the line's writer before it is taken
  // back and its call answered with the failure: a busy line writes a
  // frame in milliseconds, and the write itself has the line's own bound.
  static constexpr std::chrono::milliseconds kFrameWait{1000};

  explicit Server(ServeOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket, creates the --model instance and serves in
  // the background. On failure, error says why and nothing runs.
  bool start(std::string* error);
  void stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // The page's address with the token: the one place the token is shown.
  std::string url() const;
  const Line& line() const { return line_; }

 private:
  void routes();
  void guard();
  void api();
  void stream(const http::Request& req, http::Response& res);
  void watchMoves();
  void stopMoves(const std::vector<MoveWatch::Moving>& moves, const std::string& cause);
  // Tells the pages when the line's state changed since the last telling.
  void publishLineState();
  // Writes the frame and waits until it went out or why not.
  FrameOutcome frameSent(const SentFrame& frame);
  void valueSet(int instance, const std::string& element, const std::string& value,
                const std::string& cause);
  void lineProblem(const std::string& message, bool error);
  void lineEvent(const kxline::LineEvent& event);

  ServeOptions options_;
  std::string token_;
  int port_ = 0;
  Line line_;
  std::mutex lineStateMutex_;  // guards the two below
  std::optional<LineState> publishedLineState_;
  std::string lastLineReason_;  // the last reason standard error heard of
  EventHub hub_;
  MoveWatch moves_;
  DriverHost host_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Server> http_;
  std::thread watcher_;
  std::atomic<bool> stopping_{false};
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool running_ = false;
};

}  // namespace kxd::serve

#endif
