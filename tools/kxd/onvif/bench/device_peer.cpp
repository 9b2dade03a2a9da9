// Blocking reads under poll: the device side wakes when bytes come, as a
// real one would, and compares each frame with the one the driver makes.
#include "device_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "line/line.h"

namespace kxd::onvif::bench {

DevicePeer::~DevicePeer() {
  if (connection_ >= 0) ::close(connection_);
  if (listener_ >= 0) ::close(listener_);
}

bool DevicePeer::listen(std::string* error) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    *error = std::string("the device's listener: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(address.sin_port);
  return true;
}

std::string DevicePeer::line() const {
  return "tcp:127.0.0.1:" + std::to_string(port_);
}

bool DevicePeer::accept(std::chrono::milliseconds timeout, std::string* error) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) {
    *error = "the line did not connect to " + line();
    return false;
  }
  connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection_ < 0) {
    *error = std::string("accept: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<DevicePeer::Clock::time_point> DevicePeer::awaitFrame(
    const std::vector<std::uint8_t>& expected, std::chrono::milliseconds timeout,
    std::string* error) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point arrived = Clock::now();
  while (pending_.size() < expected.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{connection_, POLLIN, 0};
    if (left.count() < 0 || ::poll(&p, 1, static_cast<int>(left.count()) + 1) != 1) {
      *error = "no frame on the line within " + std::to_string(timeout.count()) + " ms (" +
               std::to_string(pending_.size()) + " of " + std::to_string(expected.size()) +
               " bytes came)";
      return std::nullopt;
    }
    std::uint8_t chunk[512];
    const ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      *error = n == 0 ? "the line closed" : std::string("recv: ") + std::strerror(errno);
      return std::nullopt;
    }
    arrived = Clock::now();
    pending_.insert(pending_.end(), chunk, chunk + n);
  }
  if (!std::equal(expected.begin(), expected.end(), pending_.begin())) {
    *error = "the line carried " + kxline::hexText(pending_) + ", not the frame " +
             kxline::hexText(expected);
    return std::nullopt;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(expected.size()));
  return arrived;
}

}  // namespace kxd::onvif::bench
