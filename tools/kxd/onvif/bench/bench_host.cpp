// The configuration a --config file with N cameras on one line would give,
// with --no-discovery, and the ports read back from the hosts' URLs.
#include "bench_host.h"

#include <iostream>

#include "onvif/security/password.h"

namespace kxd::onvif::bench {

namespace {

// The line connects while the host starts; this is only a bound.
constexpr std::chrono::milliseconds kLineConnect{5000};

// "http://127.0.0.1:8081/onvif/device_service" -> 8081; 0 when none.
int urlPort(const std::string& url) {
  const std::size_t hostStart = url.find("://");
  if (hostStart == std::string::npos) return 0;
  const std::size_t pathStart = url.find('/', hostStart + 3);
  const std::size_t colon = url.rfind(':', pathStart);
  if (colon == std::string::npos || colon < hostStart + 3) return 0;
  return std::atoi(url.substr(colon + 1, pathStart - colon - 1).c_str());
}

}  // namespace

BenchHost::~BenchHost() {
  host_.reset();
}

bool BenchHost::open(const BenchHostOptions& options, std::string* error) {
  if (!device_.listen(error)) return false;
  HostOptions host;
  host.config.discovery = false;
  host.config.listen = "127.0.0.1";
  if (options.login) {
    host.config.user = options.login->user;
    host.password = Password(options.login->password);
  }
  for (std::size_t i = 0; i < options.cameras; ++i) {
    CameraConfig camera;
    camera.name = "Camera " + std::to_string(i + 1);
    camera.directory = options.directory;
    camera.model = kModel;
    camera.address = static_cast<std::int32_t>(i + 1);
    camera.line = device_.line();
    camera.port = 0;
    host.config.cameras.push_back(camera);
  }
  if (std::string problem = configProblem(host.config); !problem.empty()) {
    *error = problem;
    return false;
  }
  host_ = std::make_unique<OnvifHost>(std::move(host), log_, std::cerr);
  if (!host_->start(error)) return false;
  for (const std::string& url : host_->urls()) ports_.push_back(urlPort(url));
  return device_.accept(kLineConnect, error);
}

}  // namespace kxd::onvif::bench
