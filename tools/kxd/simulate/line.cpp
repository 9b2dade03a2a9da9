// POSIX pseudo-terminals and loopback sockets behind the listening lines.
#include "simulate/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  int fd() const override { return master_.get(); }
  Got read(kxd::Bytes& out) override {
    std::uint8_t buf[4096];
    const ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n <= 0) return Got::nothing;
    out.insert(out.end(), buf, buf + n);
    return Got::bytes;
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

class TcpListener : public LineListener {
 public:
  bool open(int port, std::string* error) {
    listener_.reset(boundSocket(SOCK_STREAM, port, &port_, error));
    if (listener_.get() < 0) return false;
    if (::listen(listener_.get(), 4) != 0) {
      *error = lastError("cannot listen");
      return false;
    }
    return true;
  }
  std::string name() const override { return "tcp:127.0.0.1:" + std::to_string(port_); }
  // One client at a time: further ones wait to be accepted until it leaves.
  int fd() const override { return client_.get() >= 0 ? client_.get() : listener_.get(); }
  Got read(kxd::Bytes& out) override {
    if (client_.get() < 0) {
      client_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      return Got::nothing;
    }
    std::uint8_t buf[4096];
    const ssize_t n = ::recv(client_.get(), buf, sizeof buf, 0);
    if (n > 0) {
      out.insert(out.end(), buf, buf + n);
      return Got::bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Got::nothing;
    client_.reset();
    return Got::closed;
  }

 private:
  Fd listener_;
  Fd client_;
  int port_ = 0;
};

class UdpListener : public LineListener {
 public:
  bool open(int port, std::string* error) {
    socket_.reset(boundSocket(SOCK_DGRAM, port, &port_, error));
    return socket_.get() >= 0;
  }
  std::string name() const override { return "udp:127.0.0.1:" + std::to_string(port_); }
  int fd() const override { return socket_.get(); }
  Got read(kxd::Bytes& out) override {
    std::uint8_t buf[65536];
    const ssize_t n = ::recv(socket_.get(), buf, sizeof buf, 0);
    if (n < 0) return Got::nothing;
    out.insert(out.end(), buf, buf + n);
    return Got::datagram;
  }

 private:
  Fd socket_;
  int port_ = 0;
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
  *error = "line '" + text + "' is not pty, tcp:PORT or udp:PORT";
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
    case LineName::Kind::udp: {
      auto line = std::make_unique<UdpListener>();
      if (line->open(name.port, error)) return line;
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace kxsim
