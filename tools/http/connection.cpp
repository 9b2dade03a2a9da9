// One connection's requests, one after another, on the event loop: the
// header block read under its line and byte caps and its deadline, the
// body under its route's limit, refusals answered before the handler runs,
// the handler run in the pool under its own deadline, the answer written
// under a write deadline; pipelined requests are read from what is
// buffered and answered in order, and a connection's end lingers so that
// the peer reads every answer. An event stream's producer runs on a thread
// of its own and hands each piece to the loop to write.
#include "http/connection.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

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

}  // namespace

// A request handed to the pool; abandoned once its connection stopped
// waiting for it, so that a queued one never runs.
struct Connection::Job {
  Request request;
  Response response;
  std::atomic<bool> abandoned{false};
};

// Between an event stream's producer thread and the loop: one write at a
// time, and whether the connection is gone.
struct Connection::StreamState {
  std::mutex mutex;
  std::condition_variable changed;
  bool writing = false;
  bool failed = false;

  void fail() {
    std::lock_guard<std::mutex> lock(mutex);
    failed = true;
    changed.notify_all();
  }
};

Connection::Connection(net::ip::tcp::socket socket, std::string peer, std::string key, Share share,
                       Host& host)
    : share(share),
      socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      peer_(std::move(peer)),
      key_(std::move(key)),
      host_(host),
      options_(host.options()),
      limits_(options_.limits),
      buffer_(options_.limits.headerBytes + kReadChunk) {}

void Connection::start() {
  start_ = Clock::now();
  started_ = true;
  nextRequest();
}

void Connection::close() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  ++armed_;
  error_code ignored;
  timer_.cancel();
  socket_.close(ignored);
  if (job_) job_->abandoned = true;
  job_.reset();
  if (streamState_) streamState_->fail();
  host_.closed(*this);
}

std::optional<Connection::Eviction> Connection::eviction() const {
  switch (phase_) {
    case Phase::Closing: return Eviction{0, waitingSince_};
    case Phase::Head:
      if (bytesSeen_) return Eviction{1, start_};
      return Eviction{2, waitingSince_};
    default: return std::nullopt;
  }
}

void Connection::nextRequest() {
  if (phase_ == Phase::Closed) return;
  if (host_.stopping()) return close();
  parser_.emplace(limits_.headerLines, limits_.headerBytes);
  phase_ = Phase::Head;
  waitingSince_ = Clock::now();
  if (served_ > 0) {
    // A kept connection: the next request's clock starts with its first
    // byte, buffered already when the peer pipelines.
    started_ = buffer_.size() > 0;
    bytesSeen_ = started_;
    start_ = waitingSince_;
  }
  parse();
}

void Connection::parse() {
  const bool head = phase_ == Phase::Head;
  auto done = [&] { return head ? parser_->is_header_done() : parser_->is_done(); };
  while (!done()) {
    if (buffer_.size() > 0) {
      error_code ec;
      std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec && ec != bhttp::error::need_more) return refuseParse(ec);
      if (done()) break;
      if (used > 0 && buffer_.size() > 0) continue;
    }
    // Each wait for bytes ends at the phase's deadline or after the read
    // timeout, whichever comes first; before a kept connection's next
    // request, at the idle timeout.
    Clock::time_point now = Clock::now();
    if (!started_) return readMore(now + limits_.idleTimeout);
    Clock::time_point phaseEnd = start_ + (head ? limits_.headerTimeout : limits_.requestTimeout);
    return readMore(std::min(phaseEnd, now + limits_.readTimeout));
  }
  if (head)
    headDone();
  else
    bodyDone();
}

void Connection::readMore(Clock::time_point deadline) {
  std::size_t room = buffer_.max_size() - buffer_.size();
  if (room == 0) return refuseParse(bhttp::error::buffer_overflow);
  arm(deadline);
  socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                          [self = shared_from_this()](error_code ec, std::size_t n) {
                            if (self->phase_ == Phase::Closed) return;
                            self->disarm();
                            if (ec) return self->close();  // the peer left
                            self->buffer_.commit(n);
                            if (!self->started_) {
                              self->started_ = true;
                              self->start_ = Clock::now();
                            }
                            self->bytesSeen_ = true;
                            self->parse();
                          });
}

void Connection::headDone() {
  Request& request = parser_->request();
  request.peer = peer_;
  // The class is judged on the decoded target too (a token in the page's
  // address); a request of either class spends its budget before anything
  // else is judged.
  const bool targetOk = splitTarget(request.target, &request.path, &request.query);
  host_.classified(*this, request);
  if (long wait = host_.overBudget(*this)) return refuse(429, "too many requests", wait);
  if (!targetOk) return refuse(400, "malformed request target");
  // A transfer coding other than chunked alone has no length we could
  // hold to a limit (RFC 9112, 6.1: answered with 400).
  if (parser_->sentTransferEncoding() && !parser_->chunked())
    return refuse(400, "unsupported transfer encoding");
  std::size_t limit = options_.bodyLimit ? options_.bodyLimit(request) : limits_.bodyBytes;
  if (parser_->content_length() && *parser_->content_length() > limit)
    return refuse(413, "the body is too large");
  parser_->limitBody(limit);
  if (parser_->is_done()) return bodyDone();

  phase_ = Phase::Body;
  parser_->eager(true);
  std::string expect = request.header("Expect");
  if (expect.empty()) return parse();
  if (!sameText(expect, "100-continue")) return refuse(417, "unknown expectation");
  write(wire::kContinue, [this] { parse(); });
}

void Connection::bodyDone() {
  phase_ = Phase::Handling;
  keepAlive_ =
      parser_->keep_alive() && served_ + 1 < limits_.requestsPerConnection && !host_.stopping();
  http11_ = parser_->httpVersion() >= 11;
  auto job = std::make_shared<Job>();
  job->request = std::move(parser_->request());
  head_ = job->request.method == "HEAD";
  job_ = job;
  arm(Clock::now() + limits_.handlerTimeout);
  // The pool holds the connection only weakly: it is the loop's to end.
  std::weak_ptr<Connection> weak = shared_from_this();
  auto executor = socket_.get_executor();
  const Server::Handler& handler = host_.handler();
  bool posted = host_.dispatch(*this, [job, weak, executor, &handler] {
    if (job->abandoned) return;
    try {
      handler(job->request, job->response);
    } catch (...) {
      job->response = Response();
      job->response.status = 500;
    }
    net::post(executor, [job, weak] {
      if (auto self = weak.lock()) self->handled(job);
    });
  });
  if (!posted) {
    job_.reset();
    refuse(503, "the service is busy", 1);
  }
}

void Connection::handled(const std::shared_ptr<Job>& job) {
  if (job != job_ || phase_ != Phase::Handling) return;  // answered already: too late
  job_.reset();
  disarm();
  Response& response = job->response;
  host_.answered(*this, response);
  if (host_.stopping()) {
    if (response.streamEnded) response.streamEnded();
    return close();
  }
  if (response.stream) return beginStream(job);
  finish(response, keepAlive_);
  std::string out = wire::head(response.status, response.headers);
  if (!head_ && !wire::bodiless(response.status)) out += response.body;
  ++served_;
  phase_ = Phase::Writing;
  write(std::move(out), [this] {
    if (keepAlive_)
      nextRequest();
    else
      linger();
  });
}

void Connection::handlerLate() {
  if (job_) job_->abandoned = true;
  job_.reset();
  refuse(503, "the service did not answer in time", 1);
}

void Connection::beginStream(const std::shared_ptr<Job>& job) {
  Response& response = job->response;
  if (!host_.becomeStream(*this)) {
    // Told before the answer, which the peer may act on at once. Nothing
    // was streamed, so the call has nothing to wait for.
    if (auto call = std::exchange(response.streamEnded, nullptr)) call();
    return refuse(503, "too many event streams open", 1);
  }
  phase_ = Phase::Stream;
  Headers fields = fieldsOf(response);
  if (http11_) fields.add("Transfer-Encoding", "chunked");
  fields.add("Connection", "close");
  auto state = std::make_shared<StreamState>();
  streamState_ = state;
  state->writing = true;
  streamWrite(wire::head(response.status, fields), state);
  watchStreamPeer();

  std::weak_ptr<Connection> weak = shared_from_this();
  auto executor = socket_.get_executor();
  const bool http11 = http11_;
  Host* host = &host_;
  bool ran = host_.runStream([job, state, weak, executor, http11, host] {
    struct Ended {
      std::function<void()> call;
      ~Ended() {
        if (call) call();
      }
    } ended{job->response.streamEnded};
    // Hands bytes to the loop once the last write is done; false when the
    // connection is gone.
    auto send = [&](std::string bytes) {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait(lock, [&] { return !state->writing || state->failed; });
      if (state->failed) return false;
      state->writing = true;
      lock.unlock();
      net::post(executor, [weak, state, bytes = std::move(bytes)]() mutable {
        if (auto self = weak.lock())
          self->streamWrite(std::move(bytes), state);
        else
          state->fail();
      });
      return true;
    };
    auto failed = [&] {
      std::lock_guard<std::mutex> lock(state->mutex);
      return state->failed;
    };
    std::string out;
    bool finished = false;
    while (!host->stopping() && !failed()) {
      out.clear();
      bool more = job->response.stream(&out);
      if (host->stopping() || failed()) break;
      if (!more) {
        finished = true;
        break;
      }
      if (!out.empty() && !send(http11 ? wire::chunk(out) : out)) break;
    }
    if (finished && http11) send(wire::kLastChunk);
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait(lock, [&] { return !state->writing || state->failed; });
    }
    net::post(executor, [weak] {
      if (auto self = weak.lock()) self->close();
    });
  });
  if (!ran) {
    if (auto call = std::exchange(response.streamEnded, nullptr)) call();
    close();
  }
}

void Connection::streamWrite(std::string bytes, const std::shared_ptr<StreamState>& state) {
  if (phase_ == Phase::Closed) return state->fail();
  out_ = std::move(bytes);
  arm(Clock::now() + limits_.writeTimeout);
  net::async_write(socket_, net::buffer(out_),
                   [self = shared_from_this(), state](error_code ec, std::size_t) {
                     if (self->phase_ == Phase::Closed) return state->fail();
                     self->disarm();
                     if (ec) return self->close();  // fails the state
                     std::lock_guard<std::mutex> lock(state->mutex);
                     state->writing = false;
                     state->changed.notify_all();
                   });
}

void Connection::watchStreamPeer() {
  // A stream's peer sends nothing; what it sends is dropped, and its end
  // ends the stream.
  buffer_.consume(buffer_.size());
  socket_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                            if (self->phase_ == Phase::Closed) return;
                            if (ec) return self->close();
                            self->watchStreamPeer();
                          });
}

Headers Connection::fieldsOf(const Response& response) const {
  // The handler's fields less the framing, which is the server's alone,
  // with the defaults the handler did not set.
  Headers fields;
  for (const auto& [name, value] : response.headers)
    if (!sameText(name, "Content-Length") && !sameText(name, "Transfer-Encoding") &&
        !sameText(name, "Connection"))
      fields.add(name, value);
  for (const auto& [name, value] : options_.defaultHeaders)
    if (!fields.has(name)) fields.add(name, value);
  return fields;
}

void Connection::finish(Response& response, bool keepAlive) const {
  // An error body where there is none, and the framing of a whole body.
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

void Connection::refuse(int status, const char* message, long retryAfter) {
  // Answers a request the server refuses before (or instead of) its
  // handler, and closes, lingering so that the peer sees the answer.
  Response response;
  response.status = status;
  if (retryAfter > 0) response.setHeader("Retry-After", std::to_string(retryAfter));
  if (options_.errorBody) options_.errorBody(response);
  if (response.body.empty()) response.set(std::string(message) + "\n", "text/plain; charset=utf-8");
  finish(response, false);
  phase_ = Phase::Writing;
  write(wire::head(response.status, response.headers) + response.body, [this] { linger(); });
}

void Connection::refuseParse(const error_code& ec) {
  Refusal r = refusalFor(ec, phase_ != Phase::Head);
  refuse(r.status, r.message);
}

void Connection::write(std::string bytes, std::function<void()> then) {
  out_ = std::move(bytes);
  arm(Clock::now() + limits_.writeTimeout);
  net::async_write(socket_, net::buffer(out_),
                   [self = shared_from_this(), then = std::move(then)](error_code ec, std::size_t) {
                     if (self->phase_ == Phase::Closed) return;
                     self->disarm();
                     if (ec) return self->close();
                     then();
                   });
}

void Connection::linger() {
  // The answers are out: no more is sent, and what the peer still sends
  // (requests past the last one answered) is read and dropped until it
  // closes, so that its kernel never sees unread data turn into a reset.
  phase_ = Phase::Closing;
  waitingSince_ = Clock::now();
  error_code ec;
  socket_.shutdown(net::ip::tcp::socket::shutdown_send, ec);
  if (ec) return close();
  lingered_ = buffer_.size();
  buffer_.consume(buffer_.size());
  arm(waitingSince_ + limits_.lingerTimeout);
  drain();
}

void Connection::drain() {
  if (lingered_ >= limits_.lingerBytes) return close();
  socket_.async_read_some(buffer_.prepare(kReadChunk),
                          [self = shared_from_this()](error_code ec, std::size_t n) {
                            if (self->phase_ == Phase::Closed) return;
                            if (ec) return self->close();
                            self->lingered_ += n;
                            self->drain();
                          });
}

void Connection::arm(Clock::time_point deadline) {
  std::uint64_t round = ++armed_;
  timer_.expires_at(deadline);
  timer_.async_wait([self = shared_from_this(), round](error_code ec) {
    if (ec || round != self->armed_ || self->phase_ == Phase::Closed) return;
    self->late();
  });
}

void Connection::disarm() {
  ++armed_;
  timer_.cancel();
}

void Connection::late() {
  // A deadline passed: a handler that has not answered gets its 503; a
  // peer too slow to send or to read is closed without one.
  if (phase_ == Phase::Handling) return handlerLate();
  close();
}

}  // namespace kxd::http::detail
