// The request and response of the HTTP layer as a handler sees them: no
// parser or socket type leaks out of the layer, so a service includes only
// this and router.h.
#ifndef KXD_HTTP_MESSAGE_H
#define KXD_HTTP_MESSAGE_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxd::http {

// Field names compare without regard to case (RFC 9110, 5.1).
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// A field may come more than once; lookups give the first, in the order
// the peer sent them.
class Headers {
 public:
  void add(std::string name, std::string value);
  void set(const std::string& name, std::string value);  // replaces every earlier one
  bool has(const std::string& name) const;
  // The first value of name, or "" when there is none.
  std::string get(const std::string& name) const;
  std::size_t count(const std::string& name) const;
  std::size_t size() const { return fields_.size(); }
  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  std::multimap<std::string, std::string, NoCaseLess> fields_;
};

struct Request {
  std::string method;                             // as sent: "GET", "POST", ...
  std::string target;                             // as sent: path and query
  std::string path;                               // the target's path, percent-decoded
  std::multimap<std::string, std::string> query;  // decoded, in order
  Headers headers;
  std::string body;
  std::string peer;  // the peer's address, e.g. "127.0.0.1"
  // What the route's pattern captured; [0] is the whole path.
  std::vector<std::string> matches;

  std::string header(const std::string& name) const { return headers.get(name); }
  // The first value of a query parameter, or "" when there is none.
  std::string param(const std::string& name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // An event stream instead of a body: called again and again from the
  // stream's own thread, it appends what to send next to *out (waiting a
  // little for something to say) and returns false to end the stream.
  std::function<bool(std::string* out)> stream;
  // Called once when a stream set above ends, or is refused, for whatever
  // reason: the peer left, the server stopped, the stream pool was full.
  std::function<void()> streamEnded;
  // Set by a handler that refused the request for missing or wrong
  // credentials (a 401 counts so whatever this says): the server holds
  // each peer to a budget of those (Limits::unauthenticatedBurst).
  bool credentialsRefused = false;

  void set(std::string content, const std::string& contentType);
  void setHeader(const std::string& name, std::string value) {
    headers.set(name, std::move(value));
  }
};

// Splits a request target into its decoded path and query; nothing when
// its percent-encoding is broken or the path holds a NUL byte.
bool splitTarget(const std::string& target, std::string* path,
                 std::multimap<std::string, std::string>* query);

}  // namespace kxd::http

#endif
