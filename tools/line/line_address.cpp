// Reading the line grammar.
#include "line/line_address.h"

#include "line/visca_ip.h"

namespace kxline {

const char* const kLineGrammar =
    "none, serial:DEVICE, tcp:HOST:PORT, udp:HOST:PORT or visca-ip:HOST[:PORT] (port 1-65535)";

namespace {

bool validPort(const std::string& port) {
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

// HOST:PORT, or HOST alone when defaultPort is given.
bool parseHostPort(const std::string& text, const char* defaultPort, LineAddress* target) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') return false;
      port = text.substr(close + 2);
    } else if (defaultPort) {
      port = defaultPort;
    }
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      host = text;
      if (defaultPort) port = defaultPort;
    } else {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
      // An IPv6 address without brackets has more than one colon.
      if (host.find(':') != std::string::npos) return false;
    }
  }
  if (host.empty() || !validPort(port)) return false;
  target->host = host;
  target->port = port;
  return true;
}

}  // namespace

std::optional<LineAddress> parseLineAddress(const std::string& text, std::string* error) {
  LineAddress target;
  if (text == "none") return target;
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  if ((kind == "serial" || kind == "pty") && !rest.empty()) {
    target.kind = LineAddress::Kind::Serial;
    target.device = rest;
    return target;
  }
  if ((kind == "tcp" || kind == "udp") && parseHostPort(rest, nullptr, &target)) {
    target.kind = kind == "tcp" ? LineAddress::Kind::Tcp : LineAddress::Kind::Udp;
    return target;
  }
  const std::string defaultPort = std::to_string(viscaip::kDefaultPort);
  if (kind == "visca-ip" && parseHostPort(rest, defaultPort.c_str(), &target)) {
    target.kind = LineAddress::Kind::ViscaIp;
    return target;
  }
  if (error) *error = "--line \"" + text + "\" is not " + kLineGrammar;
  return std::nullopt;
}

std::string describeLine(const LineAddress& target) {
  const std::string host =
      target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
  switch (target.kind) {
    case LineAddress::Kind::None: return "none";
    case LineAddress::Kind::Serial: return "serial:" + target.device;
    case LineAddress::Kind::Tcp: return "tcp:" + host + ":" + target.port;
    case LineAddress::Kind::Udp: return "udp:" + host + ":" + target.port;
    case LineAddress::Kind::ViscaIp: return "visca-ip:" + host + ":" + target.port;
  }
  return "none";
}

}  // namespace kxline
