// Real peers on this machine for the line tests: a TCP listener, a UDP
// socket and a pseudo-terminal pair, each read with a deadline.
#ifndef KXD_LINE_TESTS_PEERS_H
#define KXD_LINE_TESTS_PEERS_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kxline::testing {

using Bytes = std::vector<std::uint8_t>;
constexpr auto kWait = std::chrono::seconds(3);

// Reads from fd until count bytes came or the wait is over.
Bytes readBytes(int fd, std::size_t count, std::chrono::milliseconds wait = kWait);

class TcpPeer {
 public:
  explicit TcpPeer(int port = 0);  // 0: any free port
  ~TcpPeer();
  int port() const { return port_; }
  bool accept(std::chrono::milliseconds wait = kWait);
  int client() const { return client_; }
  void closeAll();  // the device goes away
  void setReceiveBuffer(int bytes);

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

class UdpPeer {
 public:
  UdpPeer();
  ~UdpPeer();
  int port() const { return port_; }
  int fd() const { return fd_; }
  // One datagram, or an empty one at the end of the wait; from receives
  // where it came from, for the answer.
  Bytes receive(std::chrono::milliseconds wait = kWait);
  void answer(const Bytes& bytes);  // to the last sender

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<std::uint8_t> from_;  // sockaddr_in of the last sender
};

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  const std::string& name() const { return name_; }  // the line's side
  int controller() const { return controller_; }

 private:
  int controller_ = -1;
  int subordinate_ = -1;
  std::string name_;
};

}  // namespace kxline::testing

#endif
