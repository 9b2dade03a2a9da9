// The handler threads: a new one only when none is idle and the cap allows,
// so a quiet service holds none beyond those it once needed.
#include "http/workers.h"

#include <system_error>

namespace kxd::http::detail {

bool Workers::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  if (idle_ <= queue_.size() && threads_.size() < maxThreads_) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;  // no thread at all: nothing would run it
    }
  }
  if (queue_.size() >= maxQueue_ + idle_) return false;
  queue_.push_back(std::move(job));
  wake_.notify_one();
  return true;
}

void Workers::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes before the next wait
    lock.lock();
  }
}

void Workers::stop() {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
    dropped.swap(queue_);
    wake_.notify_all();
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace kxd::http::detail
