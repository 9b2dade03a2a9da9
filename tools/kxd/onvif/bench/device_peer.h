// The device end of the camera's line in the benchmark: a TCP listener on
// loopback that the host's line connects to (--line tcp:127.0.0.1:PORT),
// and the moment each expected frame has arrived whole on it.
#ifndef KXD_ONVIF_BENCH_DEVICE_PEER_H
#define KXD_ONVIF_BENCH_DEVICE_PEER_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kxd::onvif::bench {

class DevicePeer {
 public:
  using Clock = std::chrono::steady_clock;

  DevicePeer() = default;
  ~DevicePeer();
  DevicePeer(const DevicePeer&) = delete;
  DevicePeer& operator=(const DevicePeer&) = delete;

  // Listens on 127.0.0.1, a free port; false, and why, when it cannot.
  bool listen(std::string* error);
  int port() const { return port_; }
  // "tcp:127.0.0.1:PORT", the line the cameras are given.
  std::string line() const;

  // Takes the line's connection.
  bool accept(std::chrono::milliseconds timeout, std::string* error);

  // Reads until expected.size() bytes have come and returns the time the
  // last of them was read; nothing, and why in *error, at the timeout or
  // when they are not the expected bytes.
  std::optional<Clock::time_point> awaitFrame(const std::vector<std::uint8_t>& expected,
                                              std::chrono::milliseconds timeout,
                                              std::string* error);

 private:
  int listener_ = -1;
  int connection_ = -1;
  int port_ = 0;
  std::vector<std::uint8_t> pending_;  // bytes read past the last frame
};

}  // namespace kxd::onvif::bench

#endif
