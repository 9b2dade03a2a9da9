// The threads handlers run on, off the event loop: made as work comes, up
// to a cap, with a bounded queue in front, so that a handler that blocks
// holds one thread and never the loop; and no one peer runs on more than
// its share of them, so that a peer whose handlers all block leaves
// threads for the others. Internal to the layer.
#ifndef KXD_HTTP_WORKERS_H
#define KXD_HTTP_WORKERS_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxd::http::detail {

class Workers {
 public:
  // perKey: how many threads one key (a peer) may hold at once; its other
  // jobs wait in the queue, behind which the others' go on.
  Workers(std::size_t threads, std::size_t queue, std::size_t perKey)
      : maxThreads_(threads), maxQueue_(queue), maxPerKey_(perKey == 0 ? 1 : perKey) {}
  ~Workers() { stop(); }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs job on a free thread, or queues it; false (job dropped) when the
  // queue is full, no thread could be made, or the pool has stopped.
  bool post(const std::string& key, std::function<void()> job);
  // Drops what is queued and waits for the jobs that run.
  void stop();

 private:
  struct Job {
    std::string key;
    std::function<void()> run;
  };

  void run();
  // With mutex_ held: the first queued job whose key is under its share.
  std::deque<Job>::iterator nextJob();

  const std::size_t maxThreads_;
  const std::size_t maxQueue_;
  const std::size_t maxPerKey_;
  std::mutex mutex_;  // guards the five below
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::map<std::string, std::size_t> running_;  // threads each key holds
  std::size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kxd::http::detail

#endif
