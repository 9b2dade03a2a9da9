// A request written in one send, the answer read up to its Content-Length;
// "Connection: close" in an answer closes our side too.
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kxd::onvif::bench {

namespace {

// Long enough for any loopback answer; a hung server fails the run
// instead of stalling it.
constexpr int kReceiveTimeoutSeconds = 5;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value of header `name` (lowercase) in a header block, or "".
std::string headerValue(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end == std::string::npos ? end : end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == name) {
      std::size_t from = line.find_first_not_of(" \t", colon + 1);
      return from == std::string::npos ? "" : line.substr(from);
    }
  }
  return "";
}

}  // namespace

HttpClient::HttpClient(int port) : port_(port) {}

HttpClient::~HttpClient() {
  closeNow();
}

void HttpClient::closeNow() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool HttpClient::connectNow(std::string* error) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{kReceiveTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    *error = "connect to 127.0.0.1:" + std::to_string(port_) + ": " + std::strerror(errno);
    closeNow();
    return false;
  }
  ++opened_;
  return true;
}

bool HttpClient::send(const std::string& path, const std::string& body, std::string* error) {
  if (fd_ < 0 && !connectNow(error)) return false;
  const std::string request = "POST " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nContent-Type: application/soap+xml; charset=utf-8"
                              "\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  std::size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::string("send: ") + std::strerror(errno);
      closeNow();
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool HttpClient::receive(HttpReply* reply, std::string* error) {
  auto readMore = [&]() {
    char chunk[16 * 1024];
    ssize_t n;
    do n = ::recv(fd_, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      *error = n == 0 ? "the server closed the connection before answering"
                      : std::string("recv: ") + std::strerror(errno);
      closeNow();
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  if (fd_ < 0) {
    *error = "no request was sent";
    return false;
  }
  std::size_t headEnd;
  while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
    if (!readMore()) return false;
  const std::string head = buffer_.substr(0, headEnd);
  if (head.compare(0, 9, "HTTP/1.1 ") != 0 || head.size() < 12) {
    *error = "not an HTTP/1.1 answer: " + head.substr(0, 40);
    closeNow();
    return false;
  }
  reply->status = std::atoi(head.c_str() + 9);
  const std::string length = headerValue(head, "content-length");
  if (length.empty()) {
    *error = "an answer without Content-Length";
    closeNow();
    return false;
  }
  const std::size_t bodyBytes = std::strtoul(length.c_str(), nullptr, 10);
  const std::size_t bodyStart = headEnd + 4;
  while (buffer_.size() < bodyStart + bodyBytes)
    if (!readMore()) return false;
  reply->body = buffer_.substr(bodyStart, bodyBytes);
  buffer_.erase(0, bodyStart + bodyBytes);
  if (lower(headerValue(head, "connection")) == "close") closeNow();
  return true;
}

}  // namespace kxd::onvif::bench
