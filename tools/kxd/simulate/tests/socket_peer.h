// A host's end of a loopback line for the line tests: a TCP connection or a
// UDP socket to the simulator's port, writing bytes and reading what the
// device answers with a deadline on every wait.
#ifndef KXD_SIMULATE_TESTS_SOCKET_PEER_H
#define KXD_SIMULATE_TESTS_SOCKET_PEER_H

#include <optional>
#include <string>

#include "format/bytes.h"

namespace kxsimtest {

class SocketPeer {
 public:
  // line: "tcp:127.0.0.1:PORT", "udp:..." or "visca-ip:..." as the
  // simulator names its line (visca-ip is UDP).
  explicit SocketPeer(const std::string& line);
  ~SocketPeer();
  SocketPeer(const SocketPeer&) = delete;
  SocketPeer& operator=(const SocketPeer&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const kxd::Bytes& bytes);
  // At least count bytes on TCP (one datagram on UDP: count is ignored),
  // or what came before the time ran out.
  kxd::Bytes receive(std::size_t count, double seconds);

 private:
  int fd_ = -1;
  bool datagrams_ = false;
};

}  // namespace kxsimtest

#endif
