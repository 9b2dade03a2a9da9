// The test peers on loopback sockets and openpty.
#include "peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace kxline::testing {

namespace {

int waitMs(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int boundSocket(int type, int port, int* bound) {
  const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *bound = ntohs(a.sin_port);
  return s;
}

}  // namespace

Bytes readBytes(int fd, std::size_t count, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  Bytes got;
  while (got.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs(end)) != 1) break;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

TcpPeer::TcpPeer(int port) {
  listener_ = boundSocket(SOCK_STREAM, port, &port_);
  if (listener_ >= 0) ::listen(listener_, 4);
}

TcpPeer::~TcpPeer() {
  closeAll();
}

bool TcpPeer::accept(std::chrono::milliseconds wait) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return false;
  if (client_ >= 0) ::close(client_);
  client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  return client_ >= 0;
}

void TcpPeer::setReceiveBuffer(int bytes) {
  setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void TcpPeer::closeAll() {
  if (client_ >= 0) ::close(client_);
  if (listener_ >= 0) ::close(listener_);
  client_ = listener_ = -1;
}

UdpPeer::UdpPeer() {
  fd_ = boundSocket(SOCK_DGRAM, 0, &port_);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

Bytes UdpPeer::receive(std::chrono::milliseconds wait) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return {};
  std::uint8_t buffer[65536];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n =
      ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return {};
  from_.assign(reinterpret_cast<std::uint8_t*>(&from),
               reinterpret_cast<std::uint8_t*>(&from) + len);
  return Bytes(buffer, buffer + n);
}

void UdpPeer::answer(const Bytes& bytes) {
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(from_.data()),
           static_cast<socklen_t>(from_.size()));
}

PtyPair::PtyPair() {
  char name[256] = {};
  if (openpty(&controller_, &subordinate_, name, nullptr, nullptr) == 0) name_ = name;
  termios t{};
  // The controlling side reads the bytes as written.
  if (tcgetattr(subordinate_, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(subordinate_, TCSANOW, &t);
  }
}

PtyPair::~PtyPair() {
  if (controller_ >= 0) ::close(controller_);
  if (subordinate_ >= 0) ::close(subordinate_);
}

}  // namespace kxline::testing
