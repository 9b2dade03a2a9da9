// One connection on the event loop: its requests read under the bounds of
// Limits, each handed to the handler pool and answered in order, or one
// event stream; every deadline a timer of the loop. Everything here runs
// on the loop's thread but the handler and a stream's producer. Internal
// to the layer: it pulls in Asio and Beast.
#ifndef KXD_HTTP_CONNECTION_H
#define KXD_HTTP_CONNECTION_H

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/request_parser.h"
#include "http/server.h"

namespace kxd::http::detail {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

class Connection;

// What a connection asks of its server, always on the loop's thread.
class Host {
 public:
  virtual ~Host() = default;
  virtual const ServerOptions& options() const = 0;
  virtual const Server::Handler& handler() const = 0;
  virtual bool stopping() const = 0;
  // A header block came: the connection's class may change (classify).
  virtual void classified(Connection& c, const Request& head) = 0;
  // 0 when the peer's budgets let the request through; else the seconds
  // of a 429's Retry-After.
  virtual long overBudget(Connection& c) = 0;
  // The handler's answer, before it goes out: budgets count refusals.
  virtual void answered(Connection& c, const Response& response) = 0;
  // Runs the handler call off the loop, within the handler threads' share
  // of the connection's peer; false when the pool is full.
  virtual bool dispatch(Connection& c, std::function<void()> job) = 0;
  // Moves the connection to the stream pool; false when that is full.
  virtual bool becomeStream(Connection& c) = 0;
  // Runs an event stream's producer on a thread of its own.
  virtual bool runStream(std::function<void()> producer) = 0;
  // The connection closed: it leaves every count.
  virtual void closed(Connection& c) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Which share of its address a connection counts in.
  enum class Share { Unproven, Other, Own };

  // peer: the address as handlers see it; key: the peer its shares and
  // budgets count against (an IPv6 peer's /64).
  Connection(net::ip::tcp::socket socket, std::string peer, std::string key, Share share,
             Host& host);

  void start();
  // Closes at once, answering nothing (evicted, or the server stops).
  void close();

  const std::string& key() const { return key_; }
  Share share;          // set by the server
  bool stream = false;  // set by the server: counts as an event stream

  // Whether the connection may be closed to make room, and how readily:
  // lower first. Lingering after its last answer, then a header block
  // still coming (oldest first), then one that has sent nothing (fresh or
  // idle). A request being read, handled or answered is never chosen.
  struct Eviction {
    int rank;
    Clock::time_point since;
    bool operator<(const Eviction& o) const {
      return rank != o.rank ? rank < o.rank : since < o.since;
    }
  };
  std::optional<Eviction> eviction() const;

 private:
  enum class Phase { Head, Body, Handling, Writing, Stream, Closing, Closed };
  struct Job;
  struct StreamState;

  void nextRequest();
  void parse();
  void readMore(Clock::time_point deadline);
  void headDone();
  void bodyDone();
  void handled(const std::shared_ptr<Job>& job);
  void handlerLate();
  void beginStream(const std::shared_ptr<Job>& job);
  void streamWrite(std::string bytes, const std::shared_ptr<StreamState>& state);
  void watchStreamPeer();

  Headers fieldsOf(const Response& response) const;
  void finish(Response& response, bool keepAlive) const;
  void refuse(int status, const char* message, long retryAfter = 0);
  void refuseParse(const boost::system::error_code& ec);
  void write(std::string bytes, std::function<void()> then);
  void linger();
  void drain();

  void arm(Clock::time_point deadline);
  void disarm();
  void late();

  net::ip::tcp::socket socket_;
  net::steady_timer timer_;
  std::uint64_t armed_ = 0;  // the timer's round: a stale expiry does nothing
  std::string peer_;
  std::string key_;
  Host& host_;
  const ServerOptions& options_;
  const Limits& limits_;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  Phase phase_ = Phase::Head;
  // The current request's clock: from the connection's start or its first
  // byte; bytesSeen_ once any of it came.
  Clock::time_point start_;
  bool started_ = false;
  bool bytesSeen_ = false;
  Clock::time_point waitingSince_;
  std::size_t served_ = 0;
  bool keepAlive_ = false;
  bool http11_ = true;
  bool head_ = false;  // a HEAD request: no body in the answer
  std::shared_ptr<Job> job_;
  std::shared_ptr<StreamState> streamState_;
  std::string out_;
  std::size_t lingered_ = 0;
};

}  // namespace kxd::http::detail

#endif
