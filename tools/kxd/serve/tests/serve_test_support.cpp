// The server fixture and the event stream reader of the kxd serve tests.
#include "serve_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxd::serve::testing {

// Runs a server for a test and collects its event stream. ServerFixture starts the server first,
// then points a client at the port it got. EventReader keeps one long GET open on its own thread;
// parse cuts what arrives into events and wakes waitFor. One mutex guards the events and the
// unfinished text, and stored events stay, so a waiter also finds those that came before it.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

EventReader::EventReader(int port, const std::string& token)
    : client_(std::make_unique<httplib::Client>("127.0.0.1", port)) {
  client_->set_read_timeout(std::chrono::seconds(30));
  thread_ = std::thread([this, token] {
    client_->Get("/api/events?token=" + token, [this](const char* data, std::size_t length) {
      if (hangUp_) return false;
      parse(data, length);
      return !hangUp_;
    });
  });
}

EventReader::~EventReader() {
  // The hang-up must come before the join, since it is what ends the blocking GET on the thread.
  hangUp();
  if (thread_.joinable()) thread_.join();
}

void EventReader::hangUp() {
  if (hangUp_.exchange(true)) return;
  // The reader notices at the next ping at the latest; stop() makes it now.
  client_->stop();
}

void EventReader::parse(const char* data, std::size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.append(data, length);
  std::size_t end;
  // A chunk can end inside an event, so the rest stays in pending_ until its blank line arrives
  // with a later chunk.
  while ((end = pending_.find("\n\n")) != std::string::npos) {
    std::string block = pending_.substr(0, end);
    pending_.erase(0, end + 2);
    StreamEvent event;
    std::string payload;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("event: ", 0) == 0) event.type = line.substr(7);
      if (line.rfind("data: ", 0) == 0) payload += line.substr(6);
    }
    if (event.type.empty()) continue;  // pings and the retry line
    // Exceptions are off, so a bad payload gives a discarded value instead of ending the reader
    // thread with a throw.
    event.data = json::parse(payload, nullptr, false);
    events_.push_back(event);
  }
  changed_.notify_all();
}

std::optional<StreamEvent> EventReader::waitFor(
    const std::function<bool(const StreamEvent&)>& match, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::optional<StreamEvent> found;
  // match runs with the mutex held, so it must not call events() or waitFor() on the same reader.
  changed_.wait_for(lock, timeout, [&] {
    for (const StreamEvent& e : events_)
      if (match(e)) {
        found = e;
        return true;
      }
    return false;
  });
  return found;
}

std::vector<StreamEvent> EventReader::events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::string EventReader::client() {
  auto hello = waitFor([](const StreamEvent& e) { return e.type == "hello"; });
  return hello ? hello->data.value("client", "") : "";
}

ServerFixture::ServerFixture(ServeOptions options)
    : server_(std::make_unique<Server>(std::move(options))) {
  std::string error;
  // A constructor cannot use the ASSERT macros, so the failure is recorded and the test runs on.
  if (!server_->start(&error)) ADD_FAILURE() << "server did not start: " << error;
  client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  client_->set_default_headers({{"X-Kxd-Token", server_->token()}});
}

ServerFixture::~ServerFixture() {
  server_->stop();
}

httplib::Result ServerFixture::get(const std::string& path) {
  return client_->Get(path);
}

httplib::Result ServerFixture::post(const std::string& path, const json& body) {
  return client_->Post(path, body.dump(), "application/json");
}

int ServerFixture::createFixtureInstance(std::optional<int> address) {
  json body = {{"model", kFixtureModel}};
  if (address) body["address"] = *address;
  httplib::Result r = post("/api/instances", body);
  if (!r || (r->status != 200 && r->status != 201)) {
    ADD_FAILURE() << "instance not created";
    return -1;
  }
  return json::parse(r->body).at("instance").get<int>();
}

}  // namespace kxd::serve::testing
