// What the discovery tests share: a Probe as a client writes it (arbitrary
// prefixes, the Probe in a default namespace), and a UDP client on
// 127.0.0.1 that sends datagrams and waits, bounded, for answers.
#ifndef KXD_ONVIF_TESTS_DISCOVERY_FIXTURE_H
#define KXD_ONVIF_TESTS_DISCOVERY_FIXTURE_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace kxd::onvif::test {

// body goes inside the Probe element (Types, Scopes); bindings are more
// xmlns attributes for the envelope.
inline std::string probeText(const std::string& messageId, const std::string& body = "",
                             const std::string& bindings = "") {
  std::string header =
      "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/"
      "Probe</a:Action>";
  if (!messageId.empty()) header += "<a:MessageID>" + messageId + "</a:MessageID>";
  header +=
      "<a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
      "</a:Address></a:ReplyTo>"
      "<a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"" +
         bindings + "><s:Header>" + header +
         "</s:Header><s:Body><Probe xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">" +
         body + "</Probe></s:Body></s:Envelope>";
}

class UdpClient {
 public:
  explicit UdpClient(const std::string& address = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~UdpClient() { ::close(fd_); }
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  int fd() const { return fd_; }

  bool sendTo(const std::string& address, int port, const std::string& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(datagram.size());
  }
  bool send(int port, const std::string& datagram) const {
    return sendTo("127.0.0.1", port, datagram);
  }

  // The next datagram, or nothing when none comes within timeout.
  std::optional<std::string> receive(std::chrono::milliseconds timeout) const {
    return receiveOn(fd_, timeout);
  }

  static std::optional<std::string> receiveOn(int fd, std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    std::string buffer(65536, '\0');
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
  }

 private:
  int fd_ = -1;
};

}  // namespace kxd::onvif::test

#endif
