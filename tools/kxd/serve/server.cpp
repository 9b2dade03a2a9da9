// The server's life: binding, the checks before routing, the page, the
// event stream, the watch over moves, and what happens to each frame.
#include "serve/server.h"

#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>

#include "format/text.h"
#include "http/address.h"
#include "http/router.h"
#include "http/server.h"
#include "instance/host_codes.h"
#include "serve/assets.h"
#include "serve/hex.h"
#include "serve/json_reply.h"
#include "serve/request_guard.h"
#include "serve/token.h"

namespace kxd::serve {

namespace {

using nlohmann::json;

constexpr auto kStreamWait = std::chrono::milliseconds(250);

// Token-in-the-address is accepted only where the browser loads a URL by
// itself: the event stream and icons.
bool queryTokenAllowed(const std::string& path) {
  return path == "/api/events" || path.rfind("/api/icon/", 0) == 0;
}

// The token a request offers, where the guard takes it from.
std::string offeredToken(const http::Request& req) {
  std::string offered = req.header("X-Kxd-Token");
  if (offered.empty()) offered = bearerToken(req.header("Authorization"));
  if (offered.empty() && queryTokenAllowed(req.path)) offered = req.param("token");
  return offered;
}

kxline::LineOptions lineOptions(const SerialOverride& serial) {
  kxline::LineOptions o;
  o.serial = serial;
  return o;
}

}  // namespace

Server::Server(ServeOptions options)
    : options_(std::move(options)),
      token_(options_.token.empty() ? generateToken() : options_.token),
      line_(options_.line, lineOptions(options_.serial),
            [this](const kxline::LineEvent& e) { lineEvent(e); }),
      host_(
          options_.directory, [this](const SentFrame& f) { return frameSent(f); },
          [this](int instance, const std::string& element, const std::string& value,
                 const std::string& cause) { valueSet(instance, element, value, cause); }) {}

Server::~Server() {
  stop();
}

std::string Server::url() const {
  // The address as bound ("127.0.0.1" for "127.1"), as a browser writes it
  // in the Host header; a name stays a name.
  std::string host = http::canonicalAddress(options_.listen) ? http_->address() : options_.listen;
  if (http::isAnyAddress(host)) host = host.find(':') == std::string::npos ? "127.0.0.1" : "::1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_;
}

bool Server::start(std::string* error) {
  // A client that goes away mid-write must cost a failed write, not the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  host_.models(false);
  if (options_.model) {
    DriverHost::CreateError failed;
    bool reused = false;
    std::optional<InstanceInfo> info =
        host_.create(*options_.model, options_.address, &failed, &reused, error);
    if (!info) return false;
    // The page offers it by its catalogue name, however it was named.
    options_.model = info->model;
    if (!info->addressProblem.empty()) {
      *error = "--address: " + info->addressProblem;
      return false;
    }
  }
  router_ = std::make_unique<http::Router>();
  routes();
  http::ServerOptions o;
  o.listen = options_.listen;
  o.port = options_.port;
  o.limits.bodyBytes = kPayloadLimit;
  o.limits.streams = kStreamLimit;
  o.defaultHeaders.add("X-Content-Type-Options", "nosniff");
  o.defaultHeaders.add("Referrer-Policy", "no-referrer");
  o.defaultHeaders.add("X-Frame-Options", "DENY");
  o.defaultHeaders.add("Cache-Control", "no-store");
  o.errorBody = [](http::Response& res) {
    std::string message = res.status == 413   ? "request too large"
                          : res.status == 404 ? "not found"
                          : res.status == 429 ? "too many requests"
                          : res.status == 431 ? "header block too large"
                                              : "request refused";
    res.set(jsonText(json{{"error", message}}), "application/json");
  };
  // The page's own connections show the token (the page's address carries
  // it too) and get the loopback address's full share; any other local
  // process has the small one, however many slow connections it opens.
  o.classify = [this](const http::Request& head) {
    std::string offered = offeredToken(head);
    if (offered.empty()) offered = head.param("token");
    return !offered.empty() && tokensEqual(offered, token_) ? http::ServerOptions::PeerClass::Own
                                                            : http::ServerOptions::PeerClass::Other;
  };
  http_ = std::make_unique<http::Server>(
      std::move(o), [this](http::Request& req, http::Response& res) { router_->handle(req, res); });
  std::string why;
  if (!http_->start(&why)) {
    *error = why;
    http_.reset();
    return false;
  }
  port_ = http_->port();
  line_.start();
  publishLineState();  // a line that is down is an early report, not fatal
  running_ = true;
  watcher_ = std::thread([this] { watchMoves(); });
  return true;
}

void Server::stop() {
  if (!running_) return;
  running_ = false;
  stopping_ = true;
  hub_.closeAll();
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    watchWake_.notify_all();
  }
  http_->stop();
  if (watcher_.joinable()) watcher_.join();
  // Whatever still moves is stopped, as when its client leaves.
  stopMoves(moves_.takeIdle(MoveWatch::Clock::time_point::max(), MoveWatch::Clock::duration(0)),
            "stop: server stopping");
  line_.flush(std::chrono::seconds(1));  // the stops go out
  line_.stop();
}

void Server::routes() {
  guard();
  router_->get(R"(/|/app\.js|/style\.css)", [](const http::Request& req, http::Response& res) {
    const Asset* asset = findAsset(req.path);
    if (!asset) return sendError(res, 404, "not found");
    res.set(std::string(reinterpret_cast<const char*>(asset->data), asset->size),
            asset->contentType);
    res.setHeader(
        "Content-Security-Policy",
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
        "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  });
  router_->get("/api/events",
               [this](const http::Request& req, http::Response& res) { stream(req, res); });
  api();
}

void Server::guard() {
  router_->guard([this](const http::Request& req, http::Response& res) {
    if (!hostAllowed(req.header("Host"), options_.listen, port_)) {
      sendError(res, 403, "Host header not allowed");
      return true;
    }
    if (req.path.rfind("/api/", 0) != 0) return false;
    std::string offered = offeredToken(req);
    if (offered.empty()) {
      res.setHeader("WWW-Authenticate", "Bearer");
      sendError(res, 401, "token required");
      return true;
    }
    if (!tokensEqual(offered, token_)) {
      sendError(res, 403, "wrong token");
      res.credentialsRefused = true;
      return true;
    }
    return false;
  });
}

void Server::stream(const http::Request&, http::Response& res) {
  std::shared_ptr<Subscriber> subscriber = hub_.subscribe(kStreamLimit);
  if (!subscriber) return sendError(res, 503, "too many event streams open");
  subscriber->push(Event{"hello", jsonText(json{{"client", subscriber->client()},
                                                {"line", line_.describe()},
                                                {"lineState", lineStateJson(line_.state())}})});
  res.setHeader("Content-Type", "text/event-stream");
  res.setHeader("X-Accel-Buffering", "no");
  res.stream = [this, subscriber, first = true](std::string* out) mutable {
    if (stopping_) return false;
    std::vector<Event> events = subscriber->take(kStreamWait);
    if (stopping_ || subscriber->closed()) return false;
    if (first) *out += "retry: 2000\n\n";
    first = false;
    // A comment line when there is nothing to say: a client that has gone
    // shows up as a failed write.
    if (events.empty()) *out += ": ping\n\n";
    for (const Event& e : events) *out += "event: " + e.type + "\ndata: " + e.json + "\n\n";
    return true;
  };
  res.streamEnded = [this, subscriber] {
    hub_.unsubscribe(subscriber);
    stopMoves(moves_.takeClient(subscriber->client()), "stop: client gone");
  };
}

void Server::watchMoves() {
  std::unique_lock<std::mutex> lock(watchMutex_);
  while (!stopping_) {
    watchWake_.wait_for(lock, std::chrono::milliseconds(100));
    if (stopping_) break;
    lock.unlock();
    stopMoves(moves_.takeIdle(MoveWatch::Clock::now(), options_.moveTimeout),
              "stop: no move for " + std::to_string(options_.moveTimeout.count()) + " ms");
    lock.lock();
  }
}

void Server::publishLineState() {
  std::lock_guard<std::mutex> lock(lineStateMutex_);
  LineState now = line_.state();
  if (publishedLineState_ && *publishedLineState_ == now) return;
  // Standard error hears of each new reason and of the line coming back,
  // not of every attempt.
  const bool wasDown = publishedLineState_ && publishedLineState_->kind != LineState::Kind::Up;
  if (now.kind == LineState::Kind::Down && now.reason != lastLineReason_)
    std::cerr << "kxd serve: line " << line_.describe() << " down: " << now.reason << std::endl;
  if (now.kind == LineState::Kind::Up && wasDown && !lastLineReason_.empty())
    std::cerr << "kxd serve: line " << line_.describe() << " up again" << std::endl;
  if (now.kind == LineState::Kind::Down) lastLineReason_ = now.reason;
  if (now.kind == LineState::Kind::Up) lastLineReason_.clear();
  publishedLineState_ = now;
  hub_.publish("lineState", jsonText(lineStateJson(now)));
}

void Server::stopMoves(const std::vector<MoveWatch::Moving>& moves, const std::string& cause) {
  for (const MoveWatch::Moving& m : moves) {
    if (m.channel == MoveWatch::Channel::ZoomCommand)
      host_.execute(m.instance, kZoomSpeedCode, 0, cause);
    else
      host_.move(m.instance, 0, 0, 0, cause);
  }
}

FrameOutcome Server::frameSent(const SentFrame& f) {
  const std::size_t length = static_cast<std::size_t>(f.length);
  const kxline::DeliverResult r = line_.deliver(f.bytes, length, f.interfaceSettings, kFrameWait);
  const std::string hex = hexBytes(f.bytes, length);
  hub_.publish("frame", jsonText(json{{"instance", f.instance},
                                      {"hex", hex},
                                      {"cause", latin1ToUtf8(f.cause)},
                                      {"line", r.status},
                                      {"written", r.written}}));
  if (!r.written) {
    // Every page and standard error hear of each frame that did not go
    // out, whoever's call it was (the watch's stops have no caller).
    hub_.publish("line", jsonText(json{{"level", "error"}, {"message", r.status}}));
    std::cerr << "kxd serve: " << terminalPath(latin1ToUtf8(f.cause)) << " (instance " << f.instance
              << "): frame " << hex << " not written: " << r.status << std::endl;
  }
  publishLineState();
  return {r.written, r.status};
}

void Server::valueSet(int instance, const std::string& element, const std::string& value,
                      const std::string& cause) {
  hub_.publish("value", jsonText(json{{"instance", instance},
                                      {"element", latin1ToUtf8(element)},
                                      {"value", latin1ToUtf8(value)},
                                      {"cause", latin1ToUtf8(cause)}}));
}

void Server::lineEvent(const kxline::LineEvent& e) {
  switch (e.kind) {
    case kxline::LineEvent::Kind::State: publishLineState(); break;
    case kxline::LineEvent::Kind::Note: lineProblem(e.message, false); break;
    case kxline::LineEvent::Kind::Dropped:
    case kxline::LineEvent::Kind::WriteFailed:
    case kxline::LineEvent::Kind::NoReply: lineProblem(e.message, true); break;
    case kxline::LineEvent::Kind::DeviceError:
      // The device refused a frame: the page logs it beside the frame.
      hub_.publish("line", jsonText(json{{"level", "error"},
                                         {"message", e.message},
                                         {"deviceError", true},
                                         {"frame", kxline::hexText(e.frame)},
                                         {"reply", kxline::hexText(e.bytes)}}));
      std::cerr << "kxd serve: " << e.message << std::endl;
      break;
    case kxline::LineEvent::Kind::Reply:
      // What the device answered, for the page's log; on visca-ip with the
      // message it answers and what it means.
      hub_.publish("reply", jsonText(json{{"reply", kxline::hexText(e.bytes)},
                                          {"meaning", e.message},
                                          {"frame", kxline::hexText(e.frame)}}));
      break;
  }
}

void Server::lineProblem(const std::string& message, bool error) {
  hub_.publish("line", jsonText(json{{"level", error ? "error" : "info"}, {"message", message}}));
  std::cerr << "kxd serve: line: " << message << std::endl;
}

}  // namespace kxd::serve
