// The threads handlers run on, off the event loop: made as work comes, up
// to a cap, with a bounded queue in front, so that a handler that blocks
// holds one thread and never the loop. Internal to the layer.
#ifndef KXD_HTTP_WORKERS_H
#define KXD_HTTP_WORKERS_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kxd::http::detail {

class Workers {
 public:
  Workers(std::size_t threads, std::size_t queue) : maxThreads_(threads), maxQueue_(queue) {}
  ~Workers() { stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs job on a free thread, or queues it; false (job dropped) when the
  // queue is full, no thread could be made, or the pool has stopped.
  bool post(std::function<void()> job);
  // Drops what is queued and waits for the jobs that run.
  void stop();

 private:
  void run();

  const std::size_t maxThreads_;
  const std::size_t maxQueue_;
  std::mutex mutex_;  // guards the four below
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kxd::http::detail

#endif
