// The live event stream of a serve session: every frame sent, every element
// value set by the driver and every line problem goes to each subscriber's
// queue, from which its server-sent event stream writes it.
#ifndef KXD_SERVE_EVENTS_H
#define KXD_SERVE_EVENTS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxd::serve {

struct Event {
  std::string type;  // the SSE event name: frame, value, line, hello, ...
  std::string json;  // its data, one line of JSON
};

class Subscriber {
 public:
  explicit Subscriber(std::string client) : client_(std::move(client)) {}
  const std::string& client() const { return client_; }

  // Waits up to timeout for events, or for close(); takes what is queued.
  std::vector<Event> take(std::chrono::milliseconds timeout);
  void push(Event event);
  void close();
  bool closed() const;
  std::size_t dropped() const;

 private:
  static constexpr std::size_t kQueueLimit = 2048;
  std::string client_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> queue_;
  std::size_t dropped_ = 0;
  bool closed_ = false;
};

class EventHub {
 public:
  // A new subscriber, or null when limit streams are open already.
  std::shared_ptr<Subscriber> subscribe(std::size_t limit);
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);
  void publish(const std::string& type, const std::string& json);
  // Wakes every stream so that it sees the server stopping.
  void closeAll();
  std::size_t subscribers() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  unsigned long nextClient_ = 1;
};

}  // namespace kxd::serve

#endif
