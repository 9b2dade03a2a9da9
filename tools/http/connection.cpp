// One connection's requests, one after another: the header block read
// under its line and byte caps and its deadline, the body under its
// route's limit, refusals answered before the handler runs, the answer
// written under a write deadline, and event streams kept going until the
// peer or the server ends them.
#include "http/connection.h"

#include <strings.h>

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <exception>
#include <utility>

#include "http/request_parser.h"
#include "http/wire.h"

namespace kxd::http::detail {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using error_code = boost::system::error_code;

// Bytes asked of the socket at a time.
constexpr std::size_t kReadChunk = 4096;

bool sameText(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// A refusal for a parse error: which status, and the line its body says.
struct Refusal {
  int status;
  const char* message;
};

// inBody: the error came after the header block, where a full buffer means
// an oversized chunk line rather than too large a header block.
Refusal refusalFor(const error_code& ec, bool inBody) {
  if (ec == bhttp::error::header_limit || (ec == bhttp::error::buffer_overflow && !inBody))
    return {431, "the header block is too large"};
  if (ec == bhttp::error::body_limit) return {413, "the body is too large"};
  return {400, "malformed request"};
}

// A parse error is answered; any other (the peer left, the deadline cut
// the connection) just closes.
bool isParseError(const error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::need_more).category();
}

class Connection {
 public:
  Connection(Link& link, const ServerOptions& options, const Server::Handler& handler, Pool& pool)
      : link_(link),
        socket_(link.socket()),
        options_(options),
        limits_(options.limits),
        handler_(handler),
        pool_(pool),
        buffer_(options.limits.headerBytes + kReadChunk) {}

  void run() {
    Clock::time_point start = Clock::now();
    for (std::size_t n = 0; n < limits_.requestsPerConnection && !pool_.stopping(); ++n) {
      if (n > 0) {
        // A kept connection: its next request's clock starts with its
        // first byte, which must come within the idle time.
        if (buffer_.size() == 0 && readSome(Clock::now() + limits_.idleTimeout)) return;
        start = Clock::now();
      }
      if (!serveOne(start, n + 1 == limits_.requestsPerConnection)) return;
    }
  }

 private:
  // Reads what the socket has, waiting until deadline at most; an error
  // when the peer left or the deadline cut the connection.
  error_code readSome(Clock::time_point deadline) {
    std::size_t room = buffer_.max_size() - buffer_.size();
    if (room == 0) return bhttp::error::buffer_overflow;
    link_.arm(deadline);
    error_code ec;
    std::size_t n = socket_.read_some(buffer_.prepare(std::min(room, kReadChunk)), ec);
    link_.disarm();
    if (!ec) buffer_.commit(n);
    return ec;
  }

  // Feeds the parser until done() or an error. Each wait for bytes ends at
  // the phase's deadline or after the read timeout, whichever comes first.
  template <typename Done>
  error_code feed(RequestParser& parser, Done done, Clock::time_point phaseDeadline) {
    while (!done()) {
      if (buffer_.size() > 0) {
        error_code ec;
        std::size_t used = parser.put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec && ec != bhttp::error::need_more) return ec;
        if (done()) break;
        if (used > 0 && buffer_.size() > 0) continue;
      }
      error_code ec = readSome(std::min(phaseDeadline, Clock::now() + limits_.readTimeout));
      if (ec) return ec;
    }
    return {};
  }

  // One request and its answer; false when the connection is to close.
  // last: the connection's last request, whatever the peer asks.
  bool serveOne(Clock::time_point start, bool last) {
    RequestParser parser(limits_.headerLines, limits_.headerBytes);
    error_code ec = feed(
        parser, [&] { return parser.is_header_done(); }, start + limits_.headerTimeout);
    if (ec) return isParseError(ec) ? refuse(ec, false) : false;

    Request& request = parser.request();
    request.peer = link_.peer();
    if (!splitTarget(request.target, &request.path, &request.query))
      return refuse(400, "malformed request target");
    // A transfer coding other than chunked alone has no length we could
    // hold to a limit (RFC 9112, 6.1: answered with 400).
    if (parser.sentTransferEncoding() && !parser.chunked())
      return refuse(400, "unsupported transfer encoding");
    std::size_t limit = options_.bodyLimit ? options_.bodyLimit(request) : limits_.bodyBytes;
    if (parser.content_length() && *parser.content_length() > limit)
      return refuse(413, "the body is too large");
    parser.limitBody(limit);

    if (!parser.is_done()) {
      std::string expect = request.header("Expect");
      if (!expect.empty()) {
        if (!sameText(expect, "100-continue")) return refuse(417, "unknown expectation");
        if (!write(wire::kContinue)) return false;
      }
      parser.eager(true);
      ec = feed(
          parser, [&] { return parser.is_done(); }, start + limits_.requestTimeout);
      if (ec) return isParseError(ec) ? refuse(ec, true) : false;
    }

    const bool keepAlive = parser.keep_alive() && !last && !pool_.stopping();
    const bool http11 = parser.httpVersion() >= 11;
    Response response;
    try {
      handler_(request, response);
    } catch (const std::exception&) {
      response = Response();
      response.status = 500;
    }
    if (response.stream) return stream(response, http11);
    return answer(request, response, keepAlive) && keepAlive;
  }

  // The handler's fields less the framing, which is the server's alone,
  // with the defaults the handler did not set.
  Headers fieldsOf(const Response& response) const {
    Headers fields;
    for (const auto& [name, value] : response.headers)
      if (!sameText(name, "Content-Length") && !sameText(name, "Transfer-Encoding") &&
          !sameText(name, "Connection"))
        fields.add(name, value);
    for (const auto& [name, value] : options_.defaultHeaders)
      if (!fields.has(name)) fields.add(name, value);
    return fields;
  }

  // An error body where there is none, and the framing of a whole body.
  void finish(Response& response, bool keepAlive) {
    if (response.status >= 400 && response.body.empty()) {
      if (options_.errorBody) options_.errorBody(response);
      if (response.body.empty())
        response.set(std::string(wire::reasonPhrase(response.status)) + "\n",
                     "text/plain; charset=utf-8");
    }
    Headers fields = fieldsOf(response);
    if (!wire::bodiless(response.status))
      fields.add("Content-Length", std::to_string(response.body.size()));
    fields.add("Connection", keepAlive ? "keep-alive" : "close");
    response.headers = std::move(fields);
  }

  bool answer(const Request& request, Response& response, bool keepAlive) {
    finish(response, keepAlive);
    std::string out = wire::head(response.status, response.headers);
    if (request.method != "HEAD" && !wire::bodiless(response.status)) out += response.body;
    return write(out);
  }

  // Answers a request the server refuses before any handler and closes,
  // reading on for a moment so that the peer sees the answer.
  bool refuse(int status, const char* message) {
    Response response;
    response.status = status;
    if (options_.errorBody) options_.errorBody(response);
    if (response.body.empty())
      response.set(std::string(message) + "\n", "text/plain; charset=utf-8");
    finish(response, false);
    if (write(wire::head(response.status, response.headers) + response.body)) linger();
    return false;
  }
  bool refuse(const error_code& ec, bool inBody) {
    Refusal r = refusalFor(ec, inBody);
    return refuse(r.status, r.message);
  }

  void linger() {
    error_code ec;
    socket_.shutdown(net::ip::tcp::socket::shutdown_send, ec);
    Clock::time_point until = Clock::now() + limits_.lingerTimeout;
    std::size_t read = 0;
    char sink[kReadChunk];
    link_.arm(until);
    while (!ec && read < limits_.lingerBytes) read += socket_.read_some(net::buffer(sink), ec);
    link_.disarm();
  }

  bool write(const std::string& bytes) {
    if (bytes.empty()) return true;
    link_.arm(Clock::now() + limits_.writeTimeout);
    error_code ec;
    net::write(socket_, net::buffer(bytes), ec);
    link_.disarm();
    return !ec;
  }

  // True when the peer closed its side (or sent what a stream's peer never
  // sends, which is read and dropped).
  bool peerLeft() {
    error_code ec;
    socket_.non_blocking(true, ec);
    char sink[kReadChunk];
    socket_.read_some(net::buffer(sink), ec);
    error_code ignored;
    socket_.non_blocking(false, ignored);
    return ec && ec != net::error::would_block && ec != net::error::try_again;
  }

  // An event stream: chunked on HTTP/1.1, up to the close on HTTP/1.0.
  bool stream(Response& response, bool http11) {
    struct Ended {
      std::function<void()> call;
      ~Ended() {
        if (call) call();
      }
    } ended{response.streamEnded};
    if (!pool_.becomeStream(link_)) {
      // Told before the answer, which the peer may act on at once.
      if (auto call = std::exchange(ended.call, nullptr)) call();
      Response busy;
      busy.status = 503;
      finish(busy, false);
      write(wire::head(busy.status, busy.headers) + busy.body);
      return false;
    }
    Headers fields = fieldsOf(response);
    if (http11) fields.add("Transfer-Encoding", "chunked");
    fields.add("Connection", "close");
    if (!write(wire::head(response.status, fields))) return false;
    std::string out;
    while (!pool_.stopping()) {
      out.clear();
      bool more = response.stream(&out);
      if (pool_.stopping() || peerLeft()) return false;
      if (!more) break;
      if (!write(http11 ? wire::chunk(out) : out)) return false;
    }
    if (http11) write(wire::kLastChunk);
    return false;
  }

  Link& link_;
  net::ip::tcp::socket& socket_;
  const ServerOptions& options_;
  const Limits& limits_;
  const Server::Handler& handler_;
  Pool& pool_;
  beast::flat_buffer buffer_;
};

}  // namespace

void serveConnection(Link& link, const ServerOptions& options, const Server::Handler& handler,
                     Pool& pool) {
  try {
    Connection(link, options, handler, pool).run();
  } catch (const std::exception&) {
    // Out of memory or the like: this connection ends, the server goes on.
  }
  link.close();
}

}  // namespace kxd::http::detail
