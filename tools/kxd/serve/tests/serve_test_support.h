// Helpers of the kxd serve tests: a server on a free port over the fixture
// descriptor, API calls with the token, and a reader of the event stream
// that can wait for an event and hang up.
#ifndef KXD_SERVE_TESTS_SUPPORT_H
#define KXD_SERVE_TESTS_SUPPORT_H

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "serve/server.h"

namespace kxd::serve::testing {

using nlohmann::json;

inline const char* kFixtureModel = "Serve Panel Fixture";

inline ServeOptions fixtureOptions() {
  ServeOptions o;
  o.directory = KXD_SERVE_FIXTURE_DIR;
  return o;
}

std::string readFile(const std::string& path);

// One server event: its name and its data parsed.
struct StreamEvent {
  std::string type;
  json data;
};

// Reads /api/events in a thread of its own until hangUp() or destruction.
class EventReader {
 public:
  EventReader(int port, const std::string& token);
  ~EventReader();
  // Waits until an event satisfies match; returns it or fails after timeout.
  std::optional<StreamEvent> waitFor(const std::function<bool(const StreamEvent&)>& match,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::vector<StreamEvent> events();
  // The client id that the stream's hello event gave.
  std::string client();
  // Closes the connection as a browser tab that goes away does.
  void hangUp();

 private:
  void parse(const char* data, std::size_t length);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StreamEvent> events_;
  std::string pending_;
  std::atomic<bool> hangUp_{false};
  std::unique_ptr<httplib::Client> client_;
  std::thread thread_;
};

// A running server over the fixture directory and a client that sends the
// token with every request.
class ServerFixture {
 public:
  explicit ServerFixture(ServeOptions options = fixtureOptions());
  ~ServerFixture();
  Server& server() { return *server_; }
  int port() const { return server_->port(); }
  const std::string& token() const { return server_->token(); }

  httplib::Result get(const std::string& path);
  httplib::Result post(const std::string& path, const json& body);
  // Creates an instance of the fixture model and returns its number.
  int createFixtureInstance(std::optional<int> address = std::nullopt);

 private:
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace kxd::serve::testing

#endif
