// The handler threads: a new one only when none is idle and the cap allows,
// so a quiet service holds none beyond those it once needed.
#include "http/workers.h"

#include <system_error>

namespace kxd::http::detail {

bool Workers::post(const std::string& key, std::function<void()> job) {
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
  queue_.push_back({key, std::move(job)});
  wake_.notify_all();
  return true;
}

std::deque<Workers::Job>::iterator Workers::nextJob() {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    auto held = running_.find(it->key);
    if (held == running_.end() || held->second < maxPerKey_) return it;
  }
  return queue_.end();
}

void Workers::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || nextJob() != queue_.end(); });
    --idle_;
    if (stopping_) return;
    auto next = nextJob();
    Job job = std::move(*next);
    queue_.erase(next);
    ++running_[job.key];
    lock.unlock();
    job.run();
    job.run = nullptr;  // what it holds goes before the next wait
    lock.lock();
    if (--running_[job.key] == 0) running_.erase(job.key);
    // A job of this key may wait for the share just freed.
    wake_.notify_all();
  }
}

void Workers::stop() {
  std::vector<std::thread> threads;
  std::deque<Job> dropped;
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
