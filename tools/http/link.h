// One accepted connection as the server and the connection's thread share
// it: the socket, the peer, and the deadline past which the server's watch
// cuts it. Internal to the layer: it pulls in Asio.
#ifndef KXD_HTTP_LINK_H
#define KXD_HTTP_LINK_H

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace kxd::http::detail {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

class Link {
 public:
  Link(net::ip::tcp::socket socket, std::string peer)
      : socket_(std::move(socket)), peer_(std::move(peer)) {}

  // Only the connection's thread reads and writes it.
  net::ip::tcp::socket& socket() { return socket_; }
  const std::string& peer() const { return peer_; }

  // The next blocking read or write must be over by then.
  void arm(Clock::time_point deadline);
  // No deadline: the connection waits on our own handler, not on the peer.
  void disarm() { arm(Clock::time_point::max()); }
  // Shuts the socket down when its deadline has passed (or at once with
  // force), so that a read or write blocked on it returns. Safe from any
  // thread, also after close().
  void cutIfLate(Clock::time_point now, bool force = false);
  bool wasCut();
  // Closes the socket; later cuts do nothing.
  void close();

  // Set by the server: whether the connection counts as an event stream,
  // and whether its thread has ended and may be joined.
  bool stream = false;
  std::atomic<bool> finished{false};
  std::thread thread;

 private:
  net::ip::tcp::socket socket_;
  std::string peer_;
  std::mutex mutex_;  // guards the three below and the socket's descriptor
  Clock::time_point deadline_ = Clock::time_point::max();
  bool cut_ = false;
  bool closed_ = false;
};

}  // namespace kxd::http::detail

#endif
