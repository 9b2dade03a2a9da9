// Loopback sockets for the line tests.
#include "socket_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kxsimtest {

// Opens one loopback socket, choosing its transport from the line's prefix, and holds it until
// destruction. A failed open leaves fd_ at -1, so tests check connected() before they send or
// receive. UDP sockets are connected too, which lets the same send and recv calls serve both
// transports.
SocketPeer::SocketPeer(const std::string& line) {
  const std::size_t colon = line.rfind(':');
  if (colon == std::string::npos) return;
  datagrams_ = line.rfind("tcp:", 0) != 0;
  fd_ = ::socket(AF_INET, datagrams_ ? SOCK_DGRAM : SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1))));
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

SocketPeer::~SocketPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool SocketPeer::send(const kxd::Bytes& bytes) {
  // MSG_NOSIGNAL makes a write to a closed connection return false instead of ending the test
  // process with SIGPIPE.
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

kxd::Bytes SocketPeer::receive(std::size_t count, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  kxd::Bytes got;
  // TCP may deliver an answer in pieces, so it loops until count bytes are in; UDP stops after one
  // non-empty datagram.
  while (datagrams_ ? got.empty() : got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    std::uint8_t buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

}  // namespace kxsimtest
