// What kxd onvif serves: one camera from the command line, or several from
// a YAML configuration file. Every camera is its own ONVIF device on its
// own port; cameras that name the same line share it.
//
//   user: admin                     # optional; with password-file
//   password-file: /etc/kxd/onvif.password
//   state: /var/lib/kxd/onvif-state.json   # default: beside this file
//   listen: 0.0.0.0                 # default 127.0.0.1, for every camera
//   site-id: north-gate             # optional; one per bridge of a site
//   discovery: true
//   connections: 1024               # HTTP bounds per camera; default the
//   connections-per-peer: 16        # layer's (docs/reliability.md)
//   requests-per-second: 50
//   cameras:
//     - name: Gate
//       directory: /usr/share/kxdll/descriptors
//       model: Pelco-D
//       address: 1
//       line: serial:/dev/ttyUSB0
//       port: 8081
//       stream: rtsp://10.0.0.20/gate
//       snapshot: http://10.0.0.20/gate.jpg
#ifndef KXD_ONVIF_CONFIG_H
#define KXD_ONVIF_CONFIG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kxd::onvif {

// Cameras one process serves at the most: each has a port, an event-loop
// thread, a pool of handler threads made as needed and a driver instance.
constexpr std::size_t kMaxCameras = 64;

struct CameraConfig {
  std::string name;  // "" : the model's name
  std::string directory;
  std::string model;
  std::optional<std::int32_t> address;
  std::string line = "none";
  int port = 0;
  std::string stream;
  std::string snapshot;

  bool operator==(const CameraConfig& o) const {
    return name == o.name && directory == o.directory && model == o.model && address == o.address &&
           line == o.line && port == o.port && stream == o.stream && snapshot == o.snapshot;
  }
  bool operator!=(const CameraConfig& o) const { return !(*this == o); }
};

// The name a camera is served, logged and keeps its presets under: its
// own, or the model's and its address ("Pelco-D 1").
std::string cameraName(const CameraConfig& c);

struct OnvifConfig {
  std::vector<CameraConfig> cameras;
  std::string listen = "127.0.0.1";
  std::string user;
  std::string passwordFile;  // "" : the environment variable, when a user is set
  std::string stateFile;     // "" : presets in memory only
  bool discovery = true;
  int discoveryPort = 3702;
  std::optional<int> baud;
  std::string framing;
  // Mixed into every camera's serial number and endpoint, so that two
  // bridges of one site serving the same model, address and line text
  // stay two devices; "" : the numbers as they have always been.
  std::string siteId;
  // The HTTP layer's bounds a site may raise (a video recorder behind one
  // address polling many profiles); unset, the layer's safe defaults.
  std::optional<std::size_t> connections;
  std::optional<std::size_t> connectionsPerPeer;
  std::optional<double> requestsPerSecond;
};

// What the bounds above may be set to: past these a process would run out
// of descriptors or stop bounding anything.
constexpr std::size_t kMaxConnections = 16384;
constexpr double kMaxRequestsPerSecond = 10000;
// A site id is a label, not a document.
constexpr std::size_t kMaxSiteIdBytes = 64;

// The configuration file read; nothing, and why in *error (the file, the
// line and what would be accepted), when it cannot be.
std::optional<OnvifConfig> readConfigFile(const std::string& path, std::string* error);

// Problems that a configuration from either source may have: no camera,
// too many, two on one port, a camera without directory or model, names
// used twice. "" when there are none.
std::string configProblem(const OnvifConfig& config);

}  // namespace kxd::onvif

#endif
