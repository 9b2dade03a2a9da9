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

  // Time. Each deadline is kept by a timer of the server's event loop, so a
  // peer that sends one byte now and then cannot stretch it, and a handler
  // that blocks cannot hold it back.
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

  // Connections. One costs a descriptor and a few KiB (its read buffer
  // grows to a header block and a body only while a request comes), never a
  // thread, so the cap in all is large: at 16 per peer it holds 64 peers'
  // full shares, and past it the peer with the most connections loses its
  // oldest waiting one (a header block still coming, or idle) to the
  // newcomer, so a new peer is served whoever holds the rest. Its memory at
  // the worst is 1,024 x (16 KiB + 64 KiB) = 80 MiB.
  std::size_t connections = 1024;
  // Per peer address (IPv6 by its /64, which one site is given). A browser
  // opens at most 6 connections to one server, a video recorder a few per
  // camera; 16 leaves room for several behind one NAT. Past it, the peer's
  // own oldest waiting connection is closed for the newcomer, or, when all
  // of them are busy, the newcomer; other peers never notice.
  std::size_t connectionsPerPeer = 16;
  // Where the service tells its own clients apart (ServerOptions::classify):
  // an address's connections that have not shown they belong to one (every
  // connection until its first header block) share this smaller pool, so a
  // local process holding slow connections from the browser's own address
  // takes none of the browser's share. Past it, the oldest waiting of them
  // (a slow header block first) is closed for the newcomer; 8 leaves the
  // browser room for the 6 it opens at once before any request is read.
  std::size_t connectionsPerPeerSmall = 8;
  // Event streams (long-lived responses) leave the request connections'
  // count for a pool of their own, so open pages never starve requests.
  // Each has a thread, which waits for what the stream says next.
  std::size_t streams = 16;
  // Requests on one kept-alive connection; the last answer says
  // "Connection: close", so that no connection is kept for ever.
  std::size_t requestsPerConnection = 1000;

  // Requests per peer (address and, with classify, its class): a token
  // bucket, checked as each header block ends; past it, 429 with
  // Retry-After before any handler. A browser loading the page asks for
  // its files, models and icons at once (under 60 requests); a client
  // polling or moving a camera sends a few to 20 a second.
  double requestsPerSecond = 50;
  std::size_t requestBurst = 100;
  // Requests refused for missing or wrong credentials (a 401, or a response
  // marked credentialsRefused), per peer: past the burst, every request of
  // the peer gets 429 until the bucket refills. An HTTP Digest client meets
  // one 401 per new exchange and a person mistypes a few times; a guesser
  // or a flood of challenges gets one try a second.
  double unauthenticatedPerSecond = 1;
  std::size_t unauthenticatedBurst = 32;

  // Handlers run off the event loop in a pool of threads, made as needed up
  // to this many, so that handlers that block (a camera's line, a state
  // file) never hold up another peer's reads, writes or deadlines.
  std::size_t handlerThreads = 8;
  // Of them, one peer holds at most this many at once: a peer whose
  // requests all wait on a slow line leaves the rest to others, whose
  // requests go ahead of its queued ones.
  std::size_t handlerThreadsPerPeer = 4;
  // Requests waiting for a free handler thread; past it, 503 with
  // Retry-After at once rather than a queue that grows.
  std::size_t handlerQueue = 64;
  // From the request handed over to its answer. The slowest handler waits
  // about 2 s for a camera's line (a frame's wait and the line's write
  // bound); past this, 503 with Retry-After and the connection closes: the
  // service is stuck, not the request wrong, and what the handler did is
  // not known, so no success is claimed. Its thread stays taken until the
  // handler returns.
  std::chrono::milliseconds handlerTimeout{10'000};

  // After a refusal (400, 413, 429, 431) and after a connection's last
  // answer the server stops sending and reads what the peer still sends for
  // a moment (pipelined requests it will not answer), so that the peer sees
  // the answers instead of a reset; at most this long and this much.
  std::chrono::milliseconds lingerTimeout{1'000};
  std::size_t lingerBytes = 256 * 1024;
};

}  // namespace kxd::http

#endif
