#include "onvif/host.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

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
#include "onvif/reload_plan.h"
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
    CameraConfig config;
    DeviceInfo info;
    std::unique_ptr<Camera> camera;
    std::string interfaceSettings;
    kxline::Line* line = nullptr;
    std::unique_ptr<Authenticator> authenticator;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<http::Server> server;
    bool serving = false;  // the server started
  };
  using Lines = std::map<std::string, std::unique_ptr<kxline::Line>>;
  using Devices = std::vector<std::unique_ptr<Device>>;

  HostOptions options;
  std::ostream& out;
  std::ostream& err;
  std::mutex outputMutex;
  // start, reload and stop, one at a time.
  mutable std::mutex lifecycleMutex;
  Lines lines;
  // The cameras on each line, for its news; guarded by camerasMutex.
  std::mutex camerasMutex;
  std::map<std::string, std::vector<Camera*>> camerasByLine;
  Devices devices;
  std::unique_ptr<DiscoveryResponder> discovery;
  bool running = false;

  Impl(HostOptions o, std::ostream& out, std::ostream& err)
      : options(std::move(o)), out(out), err(err) {}

  void log(const RequestRecord& r) {
    std::lock_guard<std::mutex> lock(outputMutex);
    out << requestLogLine(r, options.json) << std::endl;
  }

  // One write, so that a line the command prints meanwhile is not cut into it.
  void note(const std::string& message) {
    std::lock_guard<std::mutex> lock(outputMutex);
    err << ("kxd onvif: " + message + "\n") << std::flush;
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
    note("line " + line + ": " + message);
  }

  // The running line of that text, or one opened now into *opened.
  kxline::Line* lineFor(const std::string& text, const OnvifConfig& config, Lines& opened,
                        std::string* error) {
    for (Lines* in : {&lines, &opened}) {
      auto found = in->find(text);
      if (found != in->end()) return found->second.get();
    }
    std::optional<kxline::LineAddress> target = kxline::parseLineAddress(text, error);
    if (!target) return nullptr;
    std::optional<kxline::SerialOverride> serial =
        kxline::makeSerialOverride(config.baud, config.framing, error);
    if (!serial) return nullptr;
    kxline::LineOptions lineOptions;
    lineOptions.serial = *serial;
    auto line = std::make_unique<kxline::Line>(
        *target, lineOptions, [this, text](const kxline::LineEvent& e) { lineEvent(text, e); });
    const std::string down = line->start();
    // A line that is down now is tried again; the camera is served anyway.
    if (!down.empty()) note("line " + text + ": " + down);
    kxline::Line* raw = line.get();
    opened.emplace(text, std::move(line));
    return raw;
  }

  // A camera made ready to serve, with o's settings: its line, driver,
  // services and server, not yet started (startServer) nor told the line's
  // news (enlist).
  std::unique_ptr<Device> openDevice(const CameraConfig& c, const HostOptions& o, Lines& opened,
                                     std::string* error) {
    auto d = std::make_unique<Device>();
    d->config = c;
    d->line = lineFor(c.line, o.config, opened, error);
    if (!d->line) {
      *error = "camera " + cameraName(c) + ": " + *error;
      return nullptr;
    }
    CameraOptions co;
    co.directory = c.directory;
    co.model = c.model;
    co.address = c.address;
    co.stateFile = o.config.stateFile;
    co.stateKey = cameraName(c);
    co.outputLock = &outputMutex;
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
      return nullptr;
    }
    d->interfaceSettings = d->camera->traits().interfaceSettings;
    DeviceInfo& info = d->info;
    info.name = cameraName(c);
    info.serial = serialNumber(d->camera->traits().model, c.address.value_or(-1), c.line,
                               options.config.siteId);
    info.endpoint = endpointUuid(info.serial);
    info.host = urlHost(o.config.listen);
    info.listen = o.config.listen;
    info.port = c.port;  // until the server says which it bound
    info.streamUri = c.stream;
    info.snapshotUri = c.snapshot;
    info.line = c.line;
    const OnvifConfig& config = o.config;
    if (o.password) {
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
      d->authenticator = std::make_unique<Authenticator>(Credentials{config.user, *o.password}, ao);
    }
    d->dispatcher = std::make_unique<Dispatcher>(d->info, d->camera->traits(), d->camera.get(),
                                                 d->authenticator.get(),
                                                 [this](const RequestRecord& r) { log(r); });
    http::ServerOptions so;
    so.listen = config.listen;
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
    return d;
  }

  bool startServer(Device& d, std::string* error) {
    if (!d.server->start(error)) {
      *error = "camera " + d.info.name + ": " + *error;
      return false;
    }
    d.serving = true;
    d.info.port = d.server->port();
    return true;
  }

  // The camera hears its line's news from now on.
  void enlist(Device& d) {
    std::lock_guard<std::mutex> lock(camerasMutex);
    camerasByLine[d.config.line].push_back(d.camera.get());
  }

  // No more, before the camera goes.
  void delist(Device& d) {
    std::lock_guard<std::mutex> lock(camerasMutex);
    std::vector<Camera*>& on = camerasByLine[d.config.line];
    on.erase(std::remove(on.begin(), on.end(), d.camera.get()), on.end());
    if (on.empty()) camerasByLine.erase(d.config.line);
  }

  // A stop frame to whatever the camera moves; they wait for the line
  // (deliver), so each one logged "ok" was written.
  void stopMoves(Device& d, const char* why) {
    const CameraResult r = d.camera->stopAll();
    if (!r.driverCalls.empty())
      log({utcTimeText(), d.info.name, "-", why, r.driverCalls, resultText(r)});
  }

  static DiscoveryTarget targetOf(const Device& d) {
    return {d.info.endpoint, deviceScopes(d.info, d.camera->traits()),
            d.info.serviceUrl(kDevicePath)};
  }

  std::vector<DiscoveryTarget> targetsOf(const Devices& list) const {
    std::vector<DiscoveryTarget> targets;
    for (const auto& d : list) targets.push_back(targetOf(*d));
    return targets;
  }

  bool startDiscovery(std::string* error) {
    if (options.config.listen.find(':') != std::string::npos) {
      note("discovery: not on IPv6 (" + options.config.listen + "); add the cameras by address");
      return true;
    }
    DiscoveryOptions dopt;
    dopt.port = options.config.discoveryPort;
    dopt.bindAddress = options.config.listen;
    discovery = std::make_unique<DiscoveryResponder>(dopt);
    std::string notes;
    if (!discovery->start(targetsOf(devices), error, &notes)) {
      *error = "discovery on UDP port " + std::to_string(dopt.port) + ": " + *error;
      discovery.reset();
      return false;
    }
    if (!notes.empty()) note("discovery: " + notes);
    return true;
  }

  // The "onvif NAME URL" line of each camera, then what it lacks.
  void announce(const std::vector<const Device*>& list) {
    std::lock_guard<std::mutex> lock(outputMutex);
    for (const Device* d : list)
      out << "onvif " << terminalText(d->info.name) << " " << d->info.serviceUrl(kDevicePath)
          << std::endl;
    for (const Device* d : list)
      if (d->info.streamUri.empty())
        err << "kxd onvif: " << terminalText(d->info.name)
            << ": no --stream (stream: in a configuration); clients that need video "
               "will not show this camera until one names its stream"
            << std::endl;
  }

  // Servers stopped, cameras gone, and then the lines opened for them.
  void abandon(Devices& fresh, Lines& opened) {
    for (auto& d : fresh)
      if (d && d->serving) d->server->stop();
    fresh.clear();
    for (auto& [text, line] : opened) line->stop();
    opened.clear();
  }

  // The lines no camera uses any more, once what they hold is written.
  void closeUnusedLines() {
    std::set<std::string> used;
    for (const auto& d : devices) used.insert(d->config.line);
    for (auto it = lines.begin(); it != lines.end();) {
      if (used.count(it->first) != 0) {
        ++it;
        continue;
      }
      it->second->flush(kStopFlush);
      it->second->stop();
      it = lines.erase(it);
    }
  }

  bool start(std::string* error) {
    // Lines open straight into the running set: a failure takes all down.
    for (const CameraConfig& c : options.config.cameras) {
      std::unique_ptr<Device> d = openDevice(c, options, lines, error);
      if (!d || !startServer(*d, error)) {
        if (d) devices.push_back(std::move(d));
        shutdown();
        return false;
      }
      enlist(*d);
      devices.push_back(std::move(d));
    }
    if (options.config.discovery && !startDiscovery(error)) {
      shutdown();
      return false;
    }
    std::vector<const Device*> all;
    for (const auto& d : devices) all.push_back(d.get());
    announce(all);
    running = true;
    return true;
  }

  static bool passwordChanged(const std::optional<Password>& a, const std::optional<Password>& b) {
    if (!a || !b) return a.has_value() != b.has_value();
    return a->reveal() != b->reveal();
  }

  bool reload(HostOptions next, std::string* message) {
    if (!running) {
      *message = "not running";
      return false;
    }
    next.json = options.json;
    const ReloadPlan plan =
        planReload(options.config, next.config, passwordChanged(options.password, next.password));
    if (!plan.refused.empty()) {
      *message = plan.refused;
      return false;
    }
    // First what could fail, beside the running cameras. A port one of the
    // cameras that go holds is bound once it has let it go.
    std::set<int> leaving;
    for (std::size_t r : plan.stopped) leaving.insert(devices[r]->info.port);
    Lines opened;
    Devices fresh(next.config.cameras.size());
    for (std::size_t n : plan.started) {
      const CameraConfig& c = next.config.cameras[n];
      std::unique_ptr<Device> d = openDevice(c, next, opened, message);
      const bool bindNow = c.port == 0 || leaving.count(c.port) == 0;
      if (!d || (bindNow && !startServer(*d, message))) {
        if (d) fresh[n] = std::move(d);
        abandon(fresh, opened);
        return false;
      }
      fresh[n] = std::move(d);
    }
    for (std::size_t n : plan.started)
      if (std::string problem = discoveryTargetProblem(targetOf(*fresh[n])); !problem.empty()) {
        *message = "camera " + fresh[n]->info.name + ": discovery: " + problem;
        abandon(fresh, opened);
        return false;
      }

    // The cameras that go: a Bye, their servers stopped (so that no request
    // starts a move after their stop), then their stop frames.
    std::vector<std::string> problems;
    std::vector<bool> kept(devices.size(), false);
    for (const auto& k : plan.kept) kept[k.first] = true;
    std::vector<DiscoveryTarget> staying;
    for (std::size_t r = 0; r < devices.size(); ++r)
      if (kept[r]) staying.push_back(targetOf(*devices[r]));
    if (discovery && !discovery->replaceTargets(staying, message)) problems.push_back(*message);
    for (std::size_t r : plan.stopped) devices[r]->server->stop();
    for (std::size_t r : plan.stopped) stopMoves(*devices[r], "(reload)");
    std::set<kxline::Line*> flushed;
    for (std::size_t r : plan.stopped)
      if (flushed.insert(devices[r]->line).second) devices[r]->line->flush(kStopFlush);
    for (std::size_t r : plan.stopped) delist(*devices[r]);

    // The new set, in the new configuration's order; the cameras that went
    // go with the old one.
    for (const auto& [r, n] : plan.kept) fresh[n] = std::move(devices[r]);
    devices.clear();
    const bool discoveryWas = options.config.discovery;
    options = std::move(next);
    std::vector<const Device*> started;
    for (std::size_t n = 0; n < fresh.size(); ++n) {
      if (!fresh[n]) continue;
      Device& d = *fresh[n];
      const bool isNew =
          std::find(plan.started.begin(), plan.started.end(), n) != plan.started.end();
      if (isNew && !d.serving && !startServer(d, message)) {
        problems.push_back(*message + "; it is not served until the next reload");
        continue;
      }
      if (isNew) {
        enlist(d);
        started.push_back(&d);
      }
      devices.push_back(std::move(fresh[n]));
    }
    fresh.clear();
    // What runs, for the next reload to compare with.
    options.config.cameras.clear();
    for (const auto& d : devices) options.config.cameras.push_back(d->config);
    for (auto& entry : opened) lines.insert(std::move(entry));
    opened.clear();
    closeUnusedLines();

    if (discovery && !options.config.discovery) {
      discovery->stop();
      discovery.reset();
    } else if (discovery) {
      if (!discovery->replaceTargets(targetsOf(devices), message)) problems.push_back(*message);
    } else if (options.config.discovery && !discoveryWas && !startDiscovery(message)) {
      problems.push_back(*message);
    }
    announce(started);
    *message = reloadSummary(plan);
    if (!plan.everyCamera.empty())
      *message += " (every camera restarted: " + plan.everyCamera + ")";
    if (!plan.applied.empty()) *message += "; " + plan.applied;
    for (const std::string& p : problems) *message += "; not done: " + p;
    return true;
  }

  void shutdown() {
    if (discovery) discovery->stop();
    discovery.reset();
    for (auto& d : devices) stopMoves(*d, "(shutdown)");
    for (auto& [text, line] : lines) line->flush(kStopFlush);
    for (auto& d : devices)
      if (d->serving) d->server->stop();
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
  std::lock_guard<std::mutex> lock(impl_->lifecycleMutex);
  return impl_->start(error);
}

bool OnvifHost::reload(HostOptions next, std::string* message) {
  std::lock_guard<std::mutex> lock(impl_->lifecycleMutex);
  return impl_->reload(std::move(next), message);
}

void OnvifHost::stop() {
  std::lock_guard<std::mutex> lock(impl_->lifecycleMutex);
  if (!impl_->running) return;
  impl_->running = false;
  impl_->shutdown();
}

std::vector<OnvifHost::Served> OnvifHost::served() const {
  std::lock_guard<std::mutex> lock(impl_->lifecycleMutex);
  std::vector<Served> out;
  for (const auto& d : impl_->devices)
    out.push_back({d->info.name, d->info.serviceUrl(kDevicePath)});
  return out;
}

std::vector<std::string> OnvifHost::urls() const {
  std::vector<std::string> out;
  for (const Served& s : served()) out.push_back(s.url);
  return out;
}

}  // namespace kxd::onvif
