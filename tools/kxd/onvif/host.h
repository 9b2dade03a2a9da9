// kxd onvif's running cameras: the lines they share, each camera's driver,
// ONVIF services and HTTP server on its own port, the authentication and
// WS-Discovery, and the request log. Built from an OnvifConfig; start()
// fails, with the reason, on any camera that cannot be served; reload()
// moves to another configuration, touching only the cameras that change.
#ifndef KXD_ONVIF_HOST_H
#define KXD_ONVIF_HOST_H

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "onvif/config.h"
#include "onvif/service/dispatcher.h"

namespace kxd::onvif {

struct HostOptions {
  OnvifConfig config;
  // With config.user: read from its file or the environment.
  std::optional<Password> password;
  bool json = false;  // the request log as JSON objects
};

class OnvifHost {
 public:
  // out: the "onvif NAME URL" lines and the request log; err: problems.
  OnvifHost(HostOptions options, std::ostream& out, std::ostream& err);
  ~OnvifHost();
  OnvifHost(const OnvifHost&) = delete;
  OnvifHost& operator=(const OnvifHost&) = delete;

  // Opens every line and camera and starts every server and the discovery;
  // false, and why in *error, when one of them cannot start (nothing is
  // left running then).
  bool start(std::string* error);
  // Moves the running host to another configuration (reload_plan.h says
  // which cameras stop and start). Everything that could refuse it is
  // tried first, beside the running cameras: the lines, the cameras and
  // the ports they name; on any problem nothing has changed, and false
  // says why in *message. Then the cameras that go get a Bye, their
  // servers stop, and they send their stop frames (logged as "(reload)");
  // a line none uses any more closes once its frames are written; the new
  // cameras are served, get a Hello and print their "onvif NAME URL" line;
  // those unchanged are not touched. True, and in *message what changed and
  // anything that failed on the way (a port taken in the moment between
  // one camera letting it go and its successor binding it). One at a time
  // with start and stop; options.json is kept as started.
  bool reload(HostOptions next, std::string* message);
  // Stops the moves (a stop frame to each camera that was moving), says
  // Bye, waits for the stop frames to be written, stops the servers.
  void stop();

  struct Served {
    std::string name;
    std::string url;  // the device service
  };
  // Each camera served, in configuration order.
  std::vector<Served> served() const;
  // The device service URL of each camera, in configuration order.
  std::vector<std::string> urls() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The host that URLs name for a listen address: the address itself, or
// for 0.0.0.0 and :: this machine's first address that is not loopback
// (127.0.0.1 when it has none).
std::string urlHost(const std::string& listen);

}  // namespace kxd::onvif

#endif
