#include "onvif/host.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "format/text.h"
#include "http/address.h"
#include "http/router.h"
#include "http/server.h"
#include "instance/model_names.h"
#include "line/line.h"
#include "line/line_address.h"
#include "onvif/camera/camera.h"
#include "onvif/discovery/discovery.h"
#include "onvif/identity.h"
#include "onvif/service/scopes.h"

namespace kxd::onvif {

namespace {

// How long stop() waits for the stop frames to be written.
constexpr auto kStopFlush = std::chrono::seconds(2);
// How long a request waits for its frame to be taken by the line's writer
// (the write itself is bounded by the line's own write timeout). A frame
// on a line that keeps up is taken within a millisecond; one that waits
// longer would reach the camera as a surprise, so it is withdrawn and the
// client hears that it did not go out.
constexpr auto kFrameWait = std::chrono::milliseconds(1000);

std::string cameraName(const CameraConfig& c) {
  if (!c.name.empty()) return c.name;
  return c.model + (c.address ? " " + std::to_string(*c.address) : "");
}

std::string resultText(const CameraResult& r) {
  return r ? std::string("ok") : "not done: " + r.message;
}

}  // namespace

std::string urlHost(const std::string& listen) {
  if (!http::isAnyAddress(listen)) return http::canonicalAddress(listen).value_or(listen);
  ifaddrs* list = nullptr;
  std::string found = "127.0.0.1";
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[NI_MAXHOST];
      if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        continue;
      if (!http::isLoopback(text)) {
        found = text;
        break;
      }
    }
    freeifaddrs(list);
  }
  return found;
}

struct OnvifHost::Impl {
  struct Device {
    DeviceInfo info;
    std::unique_ptr<Camera> camera;
    std::string interfaceSettings;
    kxline::Line* line = nullptr;
    std::unique_ptr<Authenticator> authenticator;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<http::Server> server;
  };

  HostOptions options;
  std::ostream& out;
  std::ostream& err;
  std::mutex outputMutex;
  std::map<std::string, std::unique_ptr<kxline::Line>> lines;
  // The cameras on each line, for its news; guarded by camerasMutex.
  std::mutex camerasMutex;
  std::map<std::string, std::vector<Camera*>> camerasByLine;
  std::vector<std::unique_ptr<Device>> devices;
  std::unique_ptr<DiscoveryResponder> discovery;
  bool running = false;

  Impl(HostOptions o, std::ostream& out, std::ostream& err)
      : options(std::move(o)), out(out), err(err) {}

  void log(const RequestRecord& r) {
    std::lock_guard<std::mutex> lock(outputMutex);
    out << requestLogLine(r, options.json) << std::endl;
  }

  // Runs on the line's writer thread: it must not wait on a camera, whose
  // request may be waiting on this very thread.
  void lineEvent(const std::string& line, const kxline::LineEvent& e) {
    using Kind = kxline::LineEvent::Kind;
    std::string message;
    switch (e.kind) {
      case Kind::State:
        if (e.state.kind == kxline::LineState::Kind::Down) message = "down: " + e.state.reason;
        if (e.state.kind == kxline::LineState::Kind::Up) message = "up";
        if (e.state.kind == kxline::LineState::Kind::Down ||
            e.state.kind == kxline::LineState::Kind::Up) {
          std::lock_guard<std::mutex> lock(camerasMutex);
          for (Camera* c : camerasByLine[line])
            e.state.kind == kxline::LineState::Kind::Up ? c->lineUp() : c->lineDown();
        }
        break;
      case Kind::Reply: return;
      default: message = e.message;
    }
    if (message.empty()) return;
    std::lock_guard<std::mutex> lock(outputMutex);
    err << "kxd onvif: line " << line << ": " << message << std::endl;
  }

  kxline::Line* lineFor(const std::string& text, std::string* error) {
    auto found = lines.find(text);
    if (found != lines.end()) return found->second.get();
    std::optional<kxline::LineAddress> target = kxline::parseLineAddress(text, error);
    if (!target) return nullptr;
    std::optional<kxline::SerialOverride> serial =
        kxline::makeSerialOverride(options.config.baud, options.config.framing, error);
    if (!serial) return nullptr;
    kxline::LineOptions lineOptions;
    lineOptions.serial = *serial;
    auto line = std::make_unique<kxline::Line>(
        *target, lineOptions, [this, text](const kxline::LineEvent& e) { lineEvent(text, e); });
    const std::string down = line->start();
    // A line that is down now is tried again; the camera is served anyway.
    if (!down.empty()) err << "kxd onvif: line " << text << ": " << down << std::endl;
    kxline::Line* raw = line.get();
    lines.emplace(text, std::move(line));
    return raw;
  }

  bool openDevice(const CameraConfig& c, std::string* error) {
    auto d = std::make_unique<Device>();
    d->line = lineFor(c.line, error);
    if (!d->line) {
      *error = "camera " + cameraName(c) + ": " + *error;
      return false;
    }
    CameraOptions co;
    co.directory = c.directory;
    co.model = c.model;
    co.address = c.address;
    co.stateFile = options.config.stateFile;
    co.stateKey = cameraName(c);
    // A stop the camera sent by itself (a move's timeout ended, the line
    // came back after a move was cut off) is logged like a request, by no
    // client.
    co.onOwnStop = [this, name = cameraName(c)](const std::string& why, const CameraResult& r) {
      log({utcTimeText(), name, "-", why, r.driverCalls, resultText(r)});
    };
    kxline::Line* line = d->line;
    co.lineProblem = [line] {
      const kxline::LineState state = line->state();
      if (state.kind == kxline::LineState::Kind::Up || state.kind == kxline::LineState::Kind::None)
        return std::string();
      return "line " + line->describe() + " is " + kxline::lineStateName(state.kind) +
             (state.reason.empty() ? "" : ": " + state.reason);
    };
    Device* raw = d.get();
    d->camera = Camera::open(
        co,
        [raw](const std::uint8_t* frame, std::size_t length) {
          const kxline::DeliverResult r =
              raw->line->deliver(frame, length, raw->interfaceSettings, kFrameWait);
          return r ? std::string() : r.status;
        },
        error);
    if (!d->camera) {
      *error = "camera " + cameraName(c) + ": " + *error;
      return false;
    }
    d->interfaceSettings = d->camera->traits().interfaceSettings;
    DeviceInfo& info = d->info;
    info.name = cameraName(c);
    info.serial = serialNumber(d->camera->traits().model, c.address.value_or(-1), c.line);
    info.endpoint = endpointUuid(info.serial);
    info.host = urlHost(options.config.listen);
    info.listen = options.config.listen;
    info.streamUri = c.stream;
    info.snapshotUri = c.snapshot;
    info.line = c.line;
    const OnvifConfig& config = options.config;
    if (options.password) {
      AuthenticatorOptions ao;
      ao.realm = info.name;
      if (config.requestsPerSecond) {
        // A site that lets each client ask more keeps more of its nonces,
        // so that a client at the limit never finds its share full.
        const std::size_t rate = static_cast<std::size_t>(*config.requestsPerSecond);
        ao.tokenNoncesPerPeer = std::max(
            ao.tokenNoncesPerPeer,
            tokenNoncesPerPeerFor(rate, std::max<std::size_t>(kTokenLoginBurstPerPeer, 2 * rate)));
        ao.tokenNonces = std::max(ao.tokenNonces, 2 * ao.tokenNoncesPerPeer);
      }
      d->authenticator =
          std::make_unique<Authenticator>(Credentials{options.config.user, *options.password}, ao);
    }
    d->dispatcher = std::make_unique<Dispatcher>(d->info, d->camera->traits(), d->camera.get(),
                                                 d->authenticator.get(),
                                                 [this](const RequestRecord& r) { log(r); });
    http::ServerOptions so;
    so.listen = options.config.listen;
    so.port = c.port;
    so.limits.bodyBytes = kSoapBodyLimit;
    if (config.connections) so.limits.connections = *config.connections;
    if (config.connectionsPerPeer) so.limits.connectionsPerPeer = *config.connectionsPerPeer;
    if (config.requestsPerSecond) {
      // Two seconds' worth at once, as the default burst is.
      so.limits.requestsPerSecond = *config.requestsPerSecond;
      so.limits.requestBurst =
          std::max(so.limits.requestBurst, static_cast<std::size_t>(2 * *config.requestsPerSecond));
    }
    so.defaultHeaders.set("Server", "kxd-onvif/" + firmwareVersion());
    Dispatcher* dispatcher = d->dispatcher.get();
    d->server = std::make_unique<http::Server>(
        so,
        [dispatcher](http::Request& req, http::Response& res) { dispatcher->handle(req, res); });
    if (!d->server->start(error)) {
      *error = "camera " + info.name + ": " + *error;
      return false;
    }
    info.port = d->server->port();
    {
      std::lock_guard<std::mutex> lock(camerasMutex);
      camerasByLine[c.line].push_back(d->camera.get());
    }
    devices.push_back(std::move(d));
    return true;
  }

  bool startDiscovery(std::string* error) {
    if (options.config.listen.find(':') != std::string::npos) {
      err << "kxd onvif: discovery: not on IPv6 (" << options.config.listen
          << "); add the cameras by address" << std::endl;
      return true;
    }
    DiscoveryOptions dopt;
    dopt.port = options.config.discoveryPort;
    dopt.bindAddress = options.config.listen;
    std::vector<DiscoveryTarget> targets;
    for (const auto& d : devices)
      targets.push_back({d->info.endpoint, deviceScopes(d->info, d->camera->traits()),
                         d->info.serviceUrl(kDevicePath)});
    discovery = std::make_unique<DiscoveryResponder>(dopt);
    std::string note;
    if (!discovery->start(targets, error, &note)) {
      *error = "discovery on UDP port " + std::to_string(dopt.port) + ": " + *error;
      return false;
    }
    if (!note.empty()) err << "kxd onvif: discovery: " << note << std::endl;
    return true;
  }

  void shutdown() {
    if (discovery) discovery->stop();
    discovery.reset();
    // The stop frames wait for the line (deliver), so each one logged "ok"
    // was written.
    for (auto& d : devices) {
      const CameraResult r = d->camera->stopAll();
      if (!r.driverCalls.empty())
        log({utcTimeText(), d->info.name, "-", "(shutdown)", r.driverCalls, resultText(r)});
    }
    for (auto& [text, line] : lines) line->flush(kStopFlush);
    for (auto& d : devices)
      if (d->server) d->server->stop();
    {
      std::lock_guard<std::mutex> lock(camerasMutex);
      camerasByLine.clear();
    }
    devices.clear();
    for (auto& [text, line] : lines) line->stop();
    lines.clear();
  }
};

OnvifHost::OnvifHost(HostOptions options, std::ostream& out, std::ostream& err)
    : impl_(std::make_unique<Impl>(std::move(options), out, err)) {}

OnvifHost::~OnvifHost() {
  stop();
}

bool OnvifHost::start(std::string* error) {
  for (const CameraConfig& c : impl_->options.config.cameras) {
    if (!impl_->openDevice(c, error)) {
      impl_->shutdown();
      return false;
    }
  }
  if (impl_->options.config.discovery && !impl_->startDiscovery(error)) {
    impl_->shutdown();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->outputMutex);
    for (const auto& d : impl_->devices)
      impl_->out << "onvif " << terminalText(d->info.name) << " " << d->info.serviceUrl(kDevicePath)
                 << std::endl;
    for (const auto& d : impl_->devices)
      if (d->info.streamUri.empty())
        impl_->err << "kxd onvif: " << terminalText(d->info.name)
                   << ": no --stream (stream: in a configuration); clients that need video "
                      "will not show this camera until one names its stream"
                   << std::endl;
  }
  impl_->running = true;
  return true;
}

void OnvifHost::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->shutdown();
}

std::vector<std::string> OnvifHost::urls() const {
  std::vector<std::string> out;
  for (const auto& d : impl_->devices) out.push_back(d->info.serviceUrl(kDevicePath));
  return out;
}

}  // namespace kxd::onvif
