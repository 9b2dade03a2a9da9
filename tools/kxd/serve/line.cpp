// Opening, configuring and writing the device line. Writes wait at most a
// second for the line to take the bytes, and a line that failed to open is
// tried again no sooner than a second later, so a dead line slows no caller
// for long.
#include "serve/line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kxd::serve {

namespace {

constexpr int kTimeoutMs = 1000;

std::string errnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

const char* lineStateName(LineState::Kind kind) {
  switch (kind) {
    case LineState::Kind::None: return "none";
    case LineState::Kind::Up: return "up";
    case LineState::Kind::Down: return "down";
    case LineState::Kind::Reconnecting: return "reconnecting";
  }
  return "none";
}

Line::Line(LineTarget target, SerialOverride serial) : spec_(std::move(target)), serial_(serial) {
  if (spec_.kind != LineTarget::Kind::None) state_ = {LineState::Kind::Down, "not opened yet"};
}

Line::~Line() {
  closeFd();
}

void Line::closeFd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  applied_.reset();
}

std::string Line::describe() const {
  return kxline::describeLine(spec_);
}

LineState Line::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

void Line::downLocked(const std::string& reason) {
  closeFd();
  retryAfter_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  state_ = {LineState::Kind::Down, reason};
}

std::string Line::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return openLocked();
}

std::string Line::openLocked() {
  if (spec_.kind == LineTarget::Kind::None || fd_ >= 0) return "";
  std::string error = spec_.kind == LineTarget::Kind::Serial ? openSerial() : openSocket();
  if (!error.empty())
    downLocked(error);
  else
    state_ = {LineState::Kind::Up, ""};
  return error;
}

bool Line::maintain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spec_.kind == LineTarget::Kind::None) return false;
  if (fd_ >= 0 && spec_.kind == LineTarget::Kind::Tcp) drainInput();
  return fd_ < 0 && std::chrono::steady_clock::now() >= retryAfter_;
}

bool Line::markReconnecting() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spec_.kind == LineTarget::Kind::None || fd_ >= 0) return false;
  state_.kind = LineState::Kind::Reconnecting;
  return true;
}

std::string Line::openSerial() {
  fd_ = ::open(spec_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return errnoText(spec_.device);
  if (!isatty(fd_)) return spec_.device + " is not a terminal device";
  return "";
}

std::string Line::openSocket() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = spec_.kind == LineTarget::Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(spec_.host.c_str(), spec_.port.c_str(), &hints, &found);
  if (rc != 0) return spec_.host + ": " + gai_strerror(rc);
  std::string error = "no address for " + spec_.host;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd_ < 0) {
      error = errnoText("socket");
      continue;
    }
    if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS) {
      pollfd p{fd_, POLLOUT, 0};
      int ready = ::poll(&p, 1, kTimeoutMs);
      int soError = 0;
      socklen_t len = sizeof soError;
      if (ready == 1 && getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
        break;
      errno = ready == 0 ? ETIMEDOUT : soError;
    }
    error = errnoText("connect " + describe());
    ::close(fd_);
    fd_ = -1;
  }
  freeaddrinfo(found);
  if (fd_ < 0) return error;
  if (spec_.kind == LineTarget::Kind::Tcp) {
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return "";
}

std::string Line::configureSerial(const std::string& interfaceSettings, std::string* note) {
  std::string warning;
  SerialSettings wanted = effectiveSerialSettings(interfaceSettings, serial_, &warning);
  if (applied_ && *applied_ == wanted) return "";
  termios t{};
  if (tcgetattr(fd_, &t) != 0) return errnoText("tcgetattr " + spec_.device);
  if (!kxline::makeTermios(wanted, &t))
    return "no termios speed for " + kxline::describeSerial(wanted);
  if (applied_) tcdrain(fd_);  // the frames already written go out at the old speed
  if (tcsetattr(fd_, TCSANOW, &t) != 0) return errnoText("tcsetattr " + spec_.device);
  applied_ = wanted;
  *note = spec_.device + " set to " + kxline::describeSerial(wanted) +
          (warning.empty() ? "" : " (" + warning + ")");
  return "";
}

void Line::drainInput() {
  // Replies are not shown; reading them keeps the peer's buffers moving and
  // notices a TCP peer that has gone.
  unsigned char buffer[512];
  for (int i = 0; i < 64; ++i) {
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0 && spec_.kind == LineTarget::Kind::Tcp) {
      // Reopened at once: the next frame or the keeper's round tries.
      downLocked(describe() + ": the device closed the connection");
      retryAfter_ = {};
    }
    return;
  }
}

std::string Line::writeAll(const unsigned char* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = spec_.kind == LineTarget::Kind::Serial
                    ? ::write(fd_, data + done, length - done)
                    : ::send(fd_, data + done, length - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, kTimeoutMs) == 1) continue;
      return "write " + describe() + ": the line took no bytes for a second";
    }
    return errnoText("write " + describe());
  }
  return "";
}

LineResult Line::send(const unsigned char* data, std::size_t length,
                      const std::string& interfaceSettings) {
  LineResult result;
  if (spec_.kind == LineTarget::Kind::None) {
    result.status = "logged";
    return result;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0 && spec_.kind != LineTarget::Kind::Serial) drainInput();
  if (fd_ < 0) {
    if (std::chrono::steady_clock::now() < retryAfter_) {
      result.status = describe() + " is down; trying again shortly";
      return result;
    }
    std::string error = openLocked();
    if (!error.empty()) {
      result.status = error;
      return result;
    }
  }
  if (spec_.kind == LineTarget::Kind::Serial) {
    std::string error = configureSerial(interfaceSettings, &result.note);
    if (!error.empty()) {
      downLocked(error);
      retryAfter_ = {};  // as before: the next frame opens the line again at once
      result.status = error;
      return result;
    }
  }
  std::string error = writeAll(data, length);
  if (!error.empty()) {
    downLocked(error);
    result.status = error;
    return result;
  }
  state_ = {LineState::Kind::Up, ""};
  result.written = true;
  result.status = "sent";
  return result;
}

}  // namespace kxd::serve
