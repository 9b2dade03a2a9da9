// Tells the service manager how kxd onvif is doing: the notification
// protocol of sd_notify(3), one datagram of "KEY=VALUE" lines to the
// AF_UNIX socket $NOTIFY_SOCKET names, which systemd keeps stable for
// programs that speak it themselves.
#ifndef KXD_ONVIF_SERVICE_NOTIFY_H
#define KXD_ONVIF_SERVICE_NOTIFY_H

#include <string>

namespace kxd::onvif {

// The variable systemd sets for a Type=notify service.
inline constexpr const char* kNotifySocketVariable = "NOTIFY_SOCKET";

class ServiceNotifier {
 public:
  // socket: a path ("/run/systemd/notify"), or an abstract name with a
  // leading '@'; "" sends nothing.
  explicit ServiceNotifier(std::string socket) : socket_(std::move(socket)) {}
  // From $NOTIFY_SOCKET; without it, a notifier that sends nothing.
  static ServiceNotifier fromEnvironment();

  bool active() const { return !socket_.empty(); }
  // Sends the lines as one datagram; "" once the socket took it (or when
  // inactive), else why not, naming the socket.
  std::string send(const std::string& lines) const;

 private:
  std::string socket_;
};

// The messages kxd onvif sends. status is one line for people (a line
// break in it is made a blank).
std::string readyMessage(const std::string& status);  // READY=1, STATUS=, MAINPID=
std::string reloadingMessage();                       // RELOADING=1, MONOTONIC_USEC=
std::string stoppingMessage();                        // STOPPING=1

}  // namespace kxd::onvif

#endif
