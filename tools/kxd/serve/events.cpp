// Queues of the event stream. A subscriber that falls far behind loses its
// oldest events (and is told how many), so no stream can hold the server's
// memory.
#include "serve/events.h"

#include <algorithm>

namespace kxd::serve {

std::vector<Event> Subscriber::take(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
  std::vector<Event> events(std::make_move_iterator(queue_.begin()),
                            std::make_move_iterator(queue_.end()));
  queue_.clear();
  return events;
}

void Subscriber::push(Event event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    if (queue_.size() >= kQueueLimit) {
      queue_.pop_front();
      ++dropped_;
    }
    queue_.push_back(std::move(event));
  }
  ready_.notify_one();
}

void Subscriber::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool Subscriber::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

std::size_t Subscriber::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

std::shared_ptr<Subscriber> EventHub::subscribe(std::size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (subscribers_.size() >= limit) return nullptr;
  auto subscriber = std::make_shared<Subscriber>("c" + std::to_string(nextClient_++));
  subscribers_.push_back(subscriber);
  return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  subscriber->close();
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber),
                     subscribers_.end());
}

void EventHub::publish(const std::string& type, const std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& s : subscribers_) s->push(Event{type, json});
}

void EventHub::closeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& s : subscribers_) s->close();
}

std::size_t EventHub::subscribers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_.size();
}

}  // namespace kxd::serve
