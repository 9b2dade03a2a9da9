// Reading the line grammar.
#include "line/line_spec.h"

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
bool parseHostPort(const std::string& text, const char* defaultPort, LineSpec* spec) {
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
  spec->host = host;
  spec->port = port;
  return true;
}

}  // namespace

std::optional<LineSpec> parseLineSpec(const std::string& text, std::string* error) {
  LineSpec spec;
  if (text == "none") return spec;
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  if ((kind == "serial" || kind == "pty") && !rest.empty()) {
    spec.kind = LineSpec::Kind::Serial;
    spec.device = rest;
    return spec;
  }
  if ((kind == "tcp" || kind == "udp") && parseHostPort(rest, nullptr, &spec)) {
    spec.kind = kind == "tcp" ? LineSpec::Kind::Tcp : LineSpec::Kind::Udp;
    return spec;
  }
  const std::string defaultPort = std::to_string(viscaip::kDefaultPort);
  if (kind == "visca-ip" && parseHostPort(rest, defaultPort.c_str(), &spec)) {
    spec.kind = LineSpec::Kind::ViscaIp;
    return spec;
  }
  if (error) *error = "--line \"" + text + "\" is not " + kLineGrammar;
  return std::nullopt;
}

std::string describeLine(const LineSpec& spec) {
  const std::string host =
      spec.host.find(':') != std::string::npos ? "[" + spec.host + "]" : spec.host;
  switch (spec.kind) {
    case LineSpec::Kind::None: return "none";
    case LineSpec::Kind::Serial: return "serial:" + spec.device;
    case LineSpec::Kind::Tcp: return "tcp:" + host + ":" + spec.port;
    case LineSpec::Kind::Udp: return "udp:" + host + ":" + spec.port;
    case LineSpec::Kind::ViscaIp: return "visca-ip:" + host + ":" + spec.port;
  }
  return "none";
}

}  // namespace kxline
