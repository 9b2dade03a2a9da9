// The notification datagram: a socket of its own for each message, so that
// nothing is held open between them and a manager that restarted is found.
#include "onvif/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace kxd::onvif {

ServiceNotifier ServiceNotifier::fromEnvironment() {
  const char* socket = std::getenv(kNotifySocketVariable);
  return ServiceNotifier(socket ? socket : "");
}

std::string ServiceNotifier::send(const std::string& lines) const {
  if (socket_.empty()) return "";
  const std::string where = "notification socket " + socket_;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name has no terminating NUL: its length is all of it.
  const bool abstract = socket_[0] == '@';
  if ((socket_[0] != '/' && !abstract) || socket_.size() > sizeof address.sun_path - 1)
    return where + ": not an AF_UNIX socket path (/...) or abstract name (@...) of at most " +
           std::to_string(sizeof address.sun_path - 1) + " bytes";
  std::memcpy(address.sun_path, socket_.data(), socket_.size());
  if (abstract) address.sun_path[0] = '\0';
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size() + (abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return where + ": socket: " + std::strerror(errno);
  const ssize_t sent = ::sendto(fd, lines.data(), lines.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
  const int why = errno;
  ::close(fd);
  if (sent != static_cast<ssize_t>(lines.size()))
    return where + ": " + (sent < 0 ? std::strerror(why) : "the message went out cut short");
  return "";
}

std::string readyMessage(const std::string& status) {
  std::string line = status;
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return "READY=1\nSTATUS=" + line + "\nMAINPID=" + std::to_string(::getpid()) + "\n";
}

std::string reloadingMessage() {
  // systemd 253 and later match a reload by the monotonic clock's time in
  // microseconds; 252 reads RELOADING=1 alone.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const long long usec = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  return "RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec) + "\n";
}

std::string stoppingMessage() {
  return "STOPPING=1\n";
}

}  // namespace kxd::onvif
