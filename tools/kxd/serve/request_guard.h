// The checks every request to kxd serve passes before it is routed: the
// Host header must name the listening address (or localhost), which keeps
// pages of other sites from reaching the server through a DNS name that
// points at it; API calls must carry the session token.
#ifndef KXD_SERVE_REQUEST_GUARD_H
#define KXD_SERVE_REQUEST_GUARD_H

#include <string>

namespace kxd::serve {

// host is the Host header's value. Accepted: the listen address itself,
// however either is spelled ("127.1" is 127.0.0.1), or "localhost", with
// the port the server listens on. A server that listens on every address
// (0.0.0.0, ::) accepts any IP address literal instead of its own, but
// still no other name.
bool hostAllowed(const std::string& host, const std::string& listenAddress, int port);

// 127.0.0.0/8, ::1 and localhost, by address however written (see
// http/address.h).
bool isLoopback(const std::string& address);

// The token of an "Authorization: Bearer TOKEN" value; empty otherwise.
std::string bearerToken(const std::string& authorization);

}  // namespace kxd::serve

#endif
