// POSIX pseudo-terminals and loopback sockets behind the listening lines.
#include "simulate/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace kxsim {

namespace {

std::string lastError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool readPort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(text);
  return port <= 65535;
}

bool makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A peer that went away is a failed write, not a signal. A reply that
// finds the peer's buffer full is dropped whole (a host that never reads
// must not stop the device); one that got part way waits up to
// kReplyWaitMs for the rest, so that the stream never carries half a reply.
constexpr int kReplyWaitMs = 200;

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t count, bool socket) {
  bool started = false;
  while (count > 0) {
    const ssize_t n = socket ? ::send(fd, bytes, count, MSG_NOSIGNAL) : ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (started && ::poll(&p, 1, kReplyWaitMs) > 0) continue;
      return false;
    }
    started = true;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class PtyListener : public LineListener {
 public:
  bool open(std::string* error) {
    master_.reset(posix_openpt(O_RDWR | O_NOCTTY));
    if (master_.get() < 0 || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) {
      *error = lastError("cannot open a pseudo-terminal");
      return false;
    }
    const char* name = ptsname(master_.get());
    if (name == nullptr) {
      *error = lastError("cannot name the pseudo-terminal");
      return false;
    }
    path_ = name;
    // Holding the terminal side open keeps the line up between writers
    // (the master would read end-of-file otherwise) and sets raw mode on
    // it, so that no byte is translated or swallowed.
    slave_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY));
    if (slave_.get() < 0 || !makeRaw(slave_.get())) {
      *error = lastError("cannot set up " + path_);
      return false;
    }
    setNonBlocking(master_.get());
    return true;
  }
  std::string name() const override { return "pty:" + path_; }
  std::vector<int> fds() const override { return {master_.get()}; }
  Got read(int, kxd::Bytes& out, int* source) override {
    *source = 0;
    std::uint8_t buf[4096];
    const ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n <= 0) return Got::nothing;
    out.insert(out.end(), buf, buf + n);
    return Got::bytes;
  }
  bool reply(int, const std::uint8_t* bytes, std::size_t count) override {
    return writeAll(master_.get(), bytes, count, false);
  }

 private:
  Fd master_;
  Fd slave_;
  std::string path_;
};

// A socket bound to 127.0.0.1:port, port 0 for any free one.
int boundSocket(int type, int port, int* boundPort, std::string* error) {
  Fd s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  if (s.get() < 0) {
    *error = lastError("cannot make a socket");
    return -1;
  }
  int yes = 1;
  setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = lastError("cannot listen on 127.0.0.1:" + std::to_string(port));
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  *boundPort = ntohs(addr.sin_port);
  return s.release();
}

// Clients beyond this many are accepted and closed at once: each holds a
// descriptor and a splitter's buffer, and a test bench has a few hosts.
constexpr std::size_t kMostTcpClients = 16;

class TcpListener : public LineListener {
 public:
  ~TcpListener() override {
    for (int c : clients_) ::close(c);
  }
  bool open(int port, std::string* error) {
    listener_.reset(boundSocket(SOCK_STREAM, port, &port_, error));
    if (listener_.get() < 0) return false;
    if (::listen(listener_.get(), static_cast<int>(kMostTcpClients)) != 0) {
      *error = lastError("cannot listen");
      return false;
    }
    return true;
  }
  std::string name() const override { return "tcp:127.0.0.1:" + std::to_string(port_); }
  std::vector<int> fds() const override {
    std::vector<int> all{listener_.get()};
    all.insert(all.end(), clients_.begin(), clients_.end());
    return all;
  }
  // A client's source is its connection's descriptor.
  Got read(int fd, kxd::Bytes& out, int* source) override {
    *source = fd;
    if (fd == listener_.get()) {
      const int client = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return Got::nothing;
      if (clients_.size() >= kMostTcpClients) {
        ::close(client);
        return Got::nothing;
      }
      setNonBlocking(client);
      clients_.push_back(client);
      return Got::nothing;
    }
    std::uint8_t buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      out.insert(out.end(), buf, buf + n);
      return Got::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Got::nothing;
    clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
    ::close(fd);
    return Got::closed;
  }
  bool reply(int source, const std::uint8_t* bytes, std::size_t count) override {
    if (std::find(clients_.begin(), clients_.end(), source) == clients_.end()) return false;
    return writeAll(source, bytes, count, true);
  }

 private:
  Fd listener_;
  std::vector<int> clients_;
  int port_ = 0;
};

// Senders a UDP line tells apart; past this many the table starts afresh
// (a sender then gets a new source number, as after a RESET).
constexpr std::size_t kMostUdpPeers = 64;

class UdpListener : public LineListener {
 public:
  UdpListener(const char* kind) : kind_(kind) {}
  bool open(int port, std::string* error) {
    socket_.reset(boundSocket(SOCK_DGRAM, port, &port_, error));
    return socket_.get() >= 0;
  }
  std::string name() const override {
    return std::string(kind_) + ":127.0.0.1:" + std::to_string(port_);
  }
  std::vector<int> fds() const override { return {socket_.get()}; }
  // Each sender (address and port) is a source of its own.
  Got read(int, kxd::Bytes& out, int* source) override {
    std::uint8_t buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(socket_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return Got::nothing;
    const std::uint64_t key =
        static_cast<std::uint64_t>(from.sin_addr.s_addr) << 16 | from.sin_port;
    auto it = sources_.find(key);
    if (it == sources_.end()) {
      if (sources_.size() >= kMostUdpPeers) {
        sources_.clear();
        peers_.clear();
      }
      it = sources_.emplace(key, nextSource_++).first;
    }
    *source = it->second;
    peers_[it->second] = from;
    out.insert(out.end(), buf, buf + n);
    return Got::datagram;
  }
  bool reply(int source, const std::uint8_t* bytes, std::size_t count) override {
    auto it = peers_.find(source);
    if (it == peers_.end()) return false;
    return ::sendto(socket_.get(), bytes, count, MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&it->second),
                    sizeof it->second) == static_cast<ssize_t>(count);
  }

 private:
  const char* kind_;
  Fd socket_;
  int port_ = 0;
  std::map<std::uint64_t, int> sources_;
  std::map<int, sockaddr_in> peers_;
  int nextSource_ = 1;
};

}  // namespace

std::optional<LineName> parseListenLine(const std::string& text, std::string* error) {
  LineName name;
  if (text == "pty") return name;
  const bool tcp = text.rfind("tcp:", 0) == 0;
  const bool udp = text.rfind("udp:", 0) == 0;
  if ((tcp || udp) && readPort(text.substr(4), name.port)) {
    name.kind = tcp ? LineName::Kind::tcp : LineName::Kind::udp;
    return name;
  }
  const std::string viscaIp = "visca-ip:";
  if (text.rfind(viscaIp, 0) == 0 && readPort(text.substr(viscaIp.size()), name.port)) {
    name.kind = LineName::Kind::viscaIp;
    return name;
  }
  *error = "line '" + text + "' is not pty, tcp:PORT, udp:PORT or visca-ip:PORT";
  return std::nullopt;
}

std::unique_ptr<LineListener> LineListener::open(const LineName& name, std::string* error) {
  switch (name.kind) {
    case LineName::Kind::pty: {
      auto line = std::make_unique<PtyListener>();
      if (line->open(error)) return line;
      return nullptr;
    }
    case LineName::Kind::tcp: {
      auto line = std::make_unique<TcpListener>();
      if (line->open(name.port, error)) return line;
      return nullptr;
    }
    case LineName::Kind::udp:
    case LineName::Kind::viscaIp: {
      const bool visca = name.kind == LineName::Kind::viscaIp;
      auto line = std::make_unique<UdpListener>(visca ? "visca-ip" : "udp");
      if (line->open(name.port, error)) return line;
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace kxsim
