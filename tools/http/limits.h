// The bounds every HTTP service of ours holds a peer to, checked by the
// server before any handler (and so before any token check) sees a request.
// The defaults are the safe setting; a service raises one only for a reason.
#ifndef KXD_HTTP_LIMITS_H
#define KXD_HTTP_LIMITS_H

#include <chrono>
#include <cstddef>

namespace kxd::http {

struct Limits {
  // Header block. Every header is held in memory before a handler can judge
  // the request, so both its line count and its size are capped; past
  // either, 431 and the connection closes. Browsers send 10 to 25 lines and
  // a few hundred bytes; the caps leave room for proxies and long cookies.
  std::size_t headerLines = 100;
  std::size_t headerBytes = 16 * 1024;  // request line and every field, in all

  // Body, whatever its transfer encoding: a declared Content-Length past it
  // gets 413 before any of the body is read, a chunked body 413 as soon as
  // its chunks pass it. A route may set its own (Router::add).
  std::size_t bodyBytes = 64 * 1024;

  // Time. Each deadline is kept by the server's own clock, so a peer that
  // sends one byte now and then cannot stretch it.
  // The header block, whole, from the connection's start (or, on a kept
  // connection, from the next request's first byte).
  std::chrono::milliseconds headerTimeout{10'000};
  // The whole request, body included, from the same start: 64 KiB in 30 s
  // is a link slower than 20 kbit/s.
  std::chrono::milliseconds requestTimeout{30'000};
  // Between two reads of one request: a peer that stops sending mid-request
  // frees its connection long before the deadlines above.
  std::chrono::milliseconds readTimeout{5'000};
  // A kept-alive connection with no new request: closed, as browsers reopen
  // at no cost.
  std::chrono::milliseconds idleTimeout{5'000};
  // Each write of a response or of an event stream: a peer that stops
  // reading cannot hold its connection by letting the socket fill.
  std::chrono::milliseconds writeTimeout{10'000};

  // Connections. Each open request connection has a thread and up to a
  // header block and a body of memory, so their number is capped in all and,
  // lower, per peer address: past the peer's cap its new connections are
  // closed at once while other peers are still served. A browser opens at
  // most 6 connections to one server.
  std::size_t connections = 64;
  std::size_t connectionsPerPeer = 8;
  // Event streams (long-lived responses) leave the request connections'
  // count for a pool of their own, so open pages never starve requests.
  std::size_t streams = 16;
  // Requests on one kept-alive connection before the server closes it, so
  // that one connection does not hold a worker for ever.
  std::size_t requestsPerConnection = 1000;

  // After a refusal (400, 413, 431) the server stops sending and reads what
  // the peer still sends for a moment, so that the peer sees the answer
  // instead of a reset; at most this long and this much.
  std::chrono::milliseconds lingerTimeout{1'000};
  std::size_t lingerBytes = 256 * 1024;
};

}  // namespace kxd::http

#endif
