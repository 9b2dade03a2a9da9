// Opening, writing and reading the connections behind a line.
#include "line/connection.h"

#include <fcntl.h>
#include <libserialport.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kxline {

namespace {

constexpr int kConnectTimeoutMs = 1000;

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

int remainingMs(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes through a non-blocking descriptor, waiting for room until end.
std::string writeFd(int fd, bool socket, const std::uint8_t* bytes, std::size_t count,
                    std::chrono::milliseconds timeout, const std::string& name) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = socket ? ::send(fd, bytes + done, count - done, MSG_NOSIGNAL)
                             : ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remainingMs(end)) == 1) continue;
      return "write " + name + ": the device took no bytes for " + std::to_string(timeout.count()) +
             " ms";
    }
    return errnoText("write " + name);
  }
  return "";
}

class SocketConnection : public Connection {
 public:
  SocketConnection(int fd, bool stream, std::string name)
      : fd_(fd), stream_(stream), name_(std::move(name)) {}
  ~SocketConnection() override { ::close(fd_); }
  int fd() const override { return fd_; }
  std::string write(const std::uint8_t* bytes, std::size_t count,
                    std::chrono::milliseconds timeout) override {
    if (stream_) return writeFd(fd_, true, bytes, count, timeout, name_);
    if (::send(fd_, bytes, count, MSG_NOSIGNAL) == static_cast<ssize_t>(count)) return "";
    return errnoText("send " + name_);
  }
  std::string read(std::vector<std::uint8_t>& out) override {
    std::uint8_t buffer[2048];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        out.insert(out.end(), buffer, buffer + n);
        if (!stream_) return "";  // one datagram a call, so that each stays whole
        continue;
      }
      if (n == 0 && stream_) return name_ + ": the device closed the connection";
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return "";
      if (n < 0) return errnoText(name_);
      return "";
    }
  }

 private:
  int fd_;
  bool stream_;
  std::string name_;
};

// name: the line as the user named it, for errors.
std::unique_ptr<Connection> openSocket(const LineAddress& target, const std::string& name,
                                       std::string* error) {
  const bool stream = target.kind == LineAddress::Kind::Tcp;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = target.host + ": " + gai_strerror(rc);
    return nullptr;
  }
  *error = "no address for " + target.host;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      *error = errnoText("socket");
      continue;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kConnectTimeoutMs);
      int soError = 0;
      socklen_t len = sizeof soError;
      if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
        break;
      errno = ready == 0 ? ETIMEDOUT : soError;
    }
    *error = errnoText("connect " + name);
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) return nullptr;
  if (stream) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  error->clear();
  return std::make_unique<SocketConnection>(fd, stream, name);
}

class SerialPortConnection : public Connection {
 public:
  SerialPortConnection(sp_port* port, std::string device) : port_(port), device_(device) {
    sp_get_port_handle(port_, &fd_);
  }
  ~SerialPortConnection() override {
    sp_close(port_);
    sp_free_port(port_);
  }
  int fd() const override { return fd_; }
  std::string write(const std::uint8_t* bytes, std::size_t count,
                    std::chrono::milliseconds timeout) override {
    const sp_return n =
        sp_blocking_write(port_, bytes, count, static_cast<unsigned>(timeout.count()));
    if (n < 0) return failure("write");
    if (static_cast<std::size_t>(n) < count)
      return "write " + device_ + ": the device took no bytes for " +
             std::to_string(timeout.count()) + " ms";
    return "";
  }
  std::string read(std::vector<std::uint8_t>& out) override {
    std::uint8_t buffer[512];
    const sp_return n = sp_nonblocking_read(port_, buffer, sizeof buffer);
    if (n < 0) return failure("read");
    out.insert(out.end(), buffer, buffer + n);
    return "";
  }
  std::string configure(const SerialSettings& s) override {
    sp_drain(port_);  // the frames already written go out at the old speed
    const sp_parity parity = s.parity == 'E'   ? SP_PARITY_EVEN
                             : s.parity == 'O' ? SP_PARITY_ODD
                                               : SP_PARITY_NONE;
    if (sp_set_baudrate(port_, s.baud) != SP_OK || sp_set_bits(port_, s.dataBits) != SP_OK ||
        sp_set_parity(port_, parity) != SP_OK || sp_set_stopbits(port_, s.stopBits) != SP_OK ||
        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK)
      return failure("set " + describeSerial(s) + " on");
    return "";
  }

 private:
  std::string failure(const std::string& what) {
    char* message = sp_last_error_message();
    std::string text = what + " " + device_ + ": " + (message ? message : "serial port error");
    sp_free_error_message(message);
    return text;
  }
  sp_port* port_;
  std::string device_;
  int fd_ = -1;
};

// A pseudo-terminal (the simulator's serial line) in raw mode.
class TerminalConnection : public Connection {
 public:
  TerminalConnection(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}
  ~TerminalConnection() override { ::close(fd_); }
  int fd() const override { return fd_; }
  std::string write(const std::uint8_t* bytes, std::size_t count,
                    std::chrono::milliseconds timeout) override {
    return writeFd(fd_, false, bytes, count, timeout, device_);
  }
  std::string read(std::vector<std::uint8_t>& out) override {
    std::uint8_t buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) out.insert(out.end(), buffer, buffer + n);
    // The other side of a pseudo-terminal closed: it reads EIO from now on.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return errnoText(device_);
    return "";
  }
  std::string configure(const SerialSettings& s) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return errnoText("tcgetattr " + device_);
    if (!makeTermios(s, &t)) return "no termios speed for " + describeSerial(s);
    tcdrain(fd_);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return errnoText("tcsetattr " + device_);
    return "";
  }

 private:
  int fd_;
  std::string device_;
};

std::unique_ptr<Connection> openSerial(const LineAddress& target, std::string* error) {
  sp_port* port = nullptr;
  if (sp_get_port_by_name(target.device.c_str(), &port) == SP_OK) {
    if (sp_open(port, SP_MODE_READ_WRITE) == SP_OK)
      return std::make_unique<SerialPortConnection>(port, target.device);
    char* message = sp_last_error_message();
    *error = target.device + ": " + (message ? message : "cannot open");
    sp_free_error_message(message);
    sp_free_port(port);
    return nullptr;
  }
  // The serial library knows ports by their entry in the system's device
  // list; a pseudo-terminal has none, and no modem lines.
  const int fd = ::open(target.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errnoText(target.device);
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    *error = target.device + " is not a serial port or terminal";
    return nullptr;
  }
  // Raw from the start, speed kept: no byte translated or swallowed.
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    const speed_t speed = cfgetospeed(&t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
  }
  return std::make_unique<TerminalConnection>(fd, target.device);
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const LineAddress& target, std::string* error) {
  switch (target.kind) {
    case LineAddress::Kind::Serial: return openSerial(target, error);
    case LineAddress::Kind::Tcp:
    case LineAddress::Kind::Udp: return openSocket(target, describeLine(target), error);
    case LineAddress::Kind::ViscaIp: {
      LineAddress udp = target;
      udp.kind = LineAddress::Kind::Udp;
      return openSocket(udp, describeLine(target), error);
    }
    case LineAddress::Kind::None: break;
  }
  *error = "the line is none";
  return nullptr;
}

}  // namespace kxline
