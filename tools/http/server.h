// The HTTP server every network service of ours runs on: one event-loop
// thread owns the accept loop, every connection and every deadline, holds
// each peer to the bounds and budgets of Limits before a handler runs, and
// hands whole requests to one handler in a bounded pool of threads. A
// connection costs memory, not a thread.
#ifndef KXD_HTTP_SERVER_H
#define KXD_HTTP_SERVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http/limits.h"
#include "http/message.h"

namespace kxd::http {

struct ServerOptions {
  std::string listen = "127.0.0.1";  // a numeric address or a name
  int port = 0;                      // 0: any free port
  Limits limits;
  // On every response, the server's own refusals included.
  Headers defaultHeaders;
  // The largest body the request whose header block came may have; unset,
  // limits.bodyBytes.
  std::function<std::size_t(const Request& head)> bodyLimit;
  // Fills the body of a response of status 400 or more that has none (the
  // server's own refusals too); unset, a line of plain text.
  std::function<void(Response&)> errorBody;
  // Tells the service's own clients from everyone else at an address, from
  // a request's header block (kxd serve: the session token shown). Called
  // on the event loop for each header block, so it must be quick. Once a
  // connection is Own it stays so, with the address's full share of
  // connections and budgets of its own; until then (every connection before
  // its first header block) it is in the address's small share
  // (Limits::connectionsPerPeerSmall), and its requests spend the budgets
  // of the address's other class. Unset, every connection has the full
  // share and one budget per address.
  enum class PeerClass { Own, Other };
  std::function<PeerClass(const Request& head)> classify;
};

class Server {
 public:
  using Handler = std::function<void(Request&, Response&)>;

  Server(ServerOptions options, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and serves in the background; on failure error says why.
  bool start(std::string* error);
  // Closes the listening socket and every connection, and waits for the
  // loop, the streams and the handler threads. A handler that runs is let
  // finish.
  void stop();

  int port() const;
  // The address bound, in its usual text ("127.0.0.1" for "127.1").
  std::string address() const;

  // What is open now, for tests and for a status line.
  struct Counts {
    std::size_t connections = 0;  // request connections
    std::size_t streams = 0;
  };
  Counts counts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxd::http

#endif
