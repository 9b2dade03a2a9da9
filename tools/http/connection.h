// The life of one connection on its own thread: requests read under the
// bounds of Limits, handed to the handler, answered; or one event stream.
// Internal to the layer.
#ifndef KXD_HTTP_CONNECTION_H
#define KXD_HTTP_CONNECTION_H

#include "http/link.h"
#include "http/server.h"

namespace kxd::http::detail {

// What a connection asks of its server.
class Pool {
 public:
  virtual ~Pool() = default;
  // Moves the connection from the request connections to the stream pool;
  // false when that pool is full.
  virtual bool becomeStream(Link& link) = 0;
  virtual bool stopping() const = 0;
};

// Serves the connection until it closes; closes it.
void serveConnection(Link& link, const ServerOptions& options, const Server::Handler& handler,
                     Pool& pool);

}  // namespace kxd::http::detail

#endif
