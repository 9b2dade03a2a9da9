// The first route whose method and whole-path pattern match wins.
#include "http/router.h"

namespace kxd::http {

void Router::add(const std::string& method, const std::string& pattern, Handler handler,
                 std::optional<std::size_t> bodyLimit) {
  routes_.push_back(Route{method, std::regex(pattern), std::move(handler), bodyLimit});
}

const Router::Route* Router::match(const Request& request, std::smatch* m) const {
  for (const Route& r : routes_)
    if (r.method == request.method && std::regex_match(request.path, *m, r.pattern)) return &r;
  return nullptr;
}

std::size_t Router::bodyLimit(const Request& head, std::size_t fallback) const {
  std::smatch m;
  const Route* r = match(head, &m);
  return r && r->bodyLimit ? *r->bodyLimit : fallback;
}

void Router::handle(Request& request, Response& response) const {
  if (guard_ && guard_(request, response)) return;
  std::smatch m;
  const Route* r = match(request, &m);
  if (!r) {
    response.status = 404;
    return;
  }
  request.matches.assign(m.begin(), m.end());
  r->handler(request, response);
}

}  // namespace kxd::http
