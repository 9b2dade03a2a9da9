// Cutting a connection from the server's watch: shutdown() on the native
// socket wakes a read or write blocked on it in the connection's thread,
// without touching the socket object that thread uses.
#include "http/link.h"

#include <sys/socket.h>

namespace kxd::http::detail {

void Link::arm(Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(mutex_);
  deadline_ = deadline;
}

void Link::cutIfLate(Clock::time_point now, bool force) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || cut_ || (!force && now < deadline_)) return;
  cut_ = true;
  ::shutdown(socket_.native_handle(), SHUT_RDWR);
}

bool Link::wasCut() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cut_;
}

void Link::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  boost::system::error_code ignored;
  socket_.close(ignored);
}

}  // namespace kxd::http::detail
