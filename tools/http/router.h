// Routes of an HTTP service: a method and a path pattern (a regular
// expression matched against the whole decoded path) to a handler, with
// one guard that every request passes first.
#ifndef KXD_HTTP_ROUTER_H
#define KXD_HTTP_ROUTER_H

#include <cstddef>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "http/message.h"

namespace kxd::http {

class Router {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  // Returns true when it answered the request itself (a refusal).
  using Guard = std::function<bool(const Request&, Response&)>;

  void guard(Guard g) { guard_ = std::move(g); }
  // bodyLimit: the largest body this route takes; unset, the server's.
  void add(const std::string& method, const std::string& pattern, Handler handler,
           std::optional<std::size_t> bodyLimit = std::nullopt);
  void get(const std::string& pattern, Handler h) { add("GET", pattern, std::move(h)); }
  void post(const std::string& pattern, Handler h) { add("POST", pattern, std::move(h)); }

  // The body limit for a request whose header block came: the matching
  // route's, else fallback (the request will get its 404 after the body).
  std::size_t bodyLimit(const Request& head, std::size_t fallback) const;
  // Guard, then the matching route, else 404 with an empty body.
  void handle(Request& request, Response& response) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
    std::optional<std::size_t> bodyLimit;
  };
  const Route* match(const Request& request, std::smatch* m) const;

  Guard guard_;
  std::vector<Route> routes_;
};

}  // namespace kxd::http

#endif
