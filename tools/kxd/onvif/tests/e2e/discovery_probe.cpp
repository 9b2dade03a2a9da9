// The unicast probe: libonvif's own probe text, one datagram out, one back,
// read with libxml2 by namespace (never by prefix). The socket is left
// unconnected so that an answer from another port of the device still
// counts; the wait is bounded by poll.
#include "discovery_probe.h"

#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <netinet/in.h>
#include <onvif.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace onvife2e {
namespace {

constexpr const char* kSoapNs = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
// The largest UDP payload; an answer is read whole or not at all.
constexpr std::size_t kMaxDatagram = 65535;
// libonvif keeps one answer in a buffer of this size (OnvifSession::buf).
constexpr std::size_t kLibonvifAnswerBuffer = sizeof(OnvifSession::buf[0]);

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The text of the first node the expression selects; empty when none.
std::string firstText(xmlXPathContextPtr context, const char* expression) {
  std::string text;
  xmlXPathObjectPtr found =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
  if (found != nullptr && found->nodesetval != nullptr && found->nodesetval->nodeNr > 0) {
    xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
    if (content != nullptr) {
      text = reinterpret_cast<const char*>(content);
      xmlFree(content);
    }
  }
  xmlXPathFreeObject(found);
  return text;
}

int countOf(xmlXPathContextPtr context, const char* expression) {
  xmlXPathObjectPtr found =
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
  int count = (found != nullptr && found->nodesetval != nullptr) ? found->nodesetval->nodeNr : 0;
  xmlXPathFreeObject(found);
  return count;
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Reads the answer as a multicast client would: a ProbeMatches that
// relates to our probe. Fills the result's fields; false with an error
// when the answer is not one.
bool readAnswer(ProbeResult& result) {
  // No network access and no entity expansion: the answer is data.
  xmlDocPtr doc =
      xmlReadMemory(result.reply.data(), static_cast<int>(result.reply.size()), "probe-matches.xml",
                    nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    result.error = "the answer is not well-formed XML";
    return false;
  }
  xmlXPathContextPtr context = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(context, BAD_CAST "s", BAD_CAST kSoapNs);
  xmlXPathRegisterNs(context, BAD_CAST "a", BAD_CAST kAddressingNs);
  xmlXPathRegisterNs(context, BAD_CAST "d", BAD_CAST kDiscoveryNs);
  bool ok = false;
  if (countOf(context, "/s:Envelope/s:Body/d:ProbeMatches/d:ProbeMatch") != 1) {
    result.error =
        "the answer is not a SOAP 1.2 envelope with one ProbeMatches/ProbeMatch in its body";
  } else {
    result.relatesTo = trimmed(firstText(context, "/s:Envelope/s:Header/a:RelatesTo"));
    result.types =
        trimmed(firstText(context, "/s:Envelope/s:Body/d:ProbeMatches/d:ProbeMatch/d:Types"));
    if (result.relatesTo != result.messageId) {
      result.error = "the answer's RelatesTo '" + result.relatesTo +
                     "' is not the probe's MessageID '" + result.messageId + "'";
    } else {
      ok = true;
    }
  }
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
  return ok;
}

}  // namespace

ProbeResult probe(int port, int timeoutMs) {
  ProbeResult result;
  std::string where = "udp 127.0.0.1:" + std::to_string(port);
  char text[4096] = {};
  char uuid[47] = {};
  getDiscoveryXml(text, sizeof text, uuid);
  result.messageId = uuid;

  Socket socket;
  if (socket.fd() < 0) {
    result.error = std::string("no UDP socket: ") + std::strerror(errno);
    return result;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t length = std::strlen(text);
  if (::sendto(socket.fd(), text, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
      static_cast<ssize_t>(length)) {
    result.error = "could not send the probe to " + where + ": " + std::strerror(errno);
    return result;
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<char> buffer(kMaxDatagram);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{socket.fd(), POLLIN, 0};
    int ready = left.count() > 0 ? ::poll(&waiting, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.error = "no answer from " + where + " within " + std::to_string(timeoutMs) + " ms";
      return result;
    }
    ssize_t got = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = "reading the answer from " + where + ": " + std::strerror(errno);
      return result;
    }
    result.reply.assign(buffer.data(), static_cast<std::size_t>(got));
    break;
  }
  if (result.reply.size() >= kLibonvifAnswerBuffer) {
    result.error = "the answer has " + std::to_string(result.reply.size()) +
                   " bytes; libonvif keeps at most " + std::to_string(kLibonvifAnswerBuffer - 1);
    return result;
  }
  result.ok = readAnswer(result);
  return result;
}

}  // namespace onvife2e
