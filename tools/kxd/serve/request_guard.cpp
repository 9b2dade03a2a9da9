// Host header and token parsing for the request checks.
#include "serve/request_guard.h"

#include <arpa/inet.h>

#include <cctype>

namespace kxd::serve {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isIpLiteral(const std::string& name) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, name.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// Splits "name:port" and "[v6]:port"; a missing port is 80.
bool splitHost(const std::string& host, std::string* name, int* port) {
  std::string portText;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    *name = host.substr(1, close - 1);
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      portText = host.substr(close + 2);
    }
  } else {
    std::size_t colon = host.find(':');
    *name = host.substr(0, colon);
    if (colon != std::string::npos) portText = host.substr(colon + 1);
  }
  if (portText.empty()) {
    *port = 80;
    return !name->empty();
  }
  if (portText.size() > 5) return false;
  for (char c : portText)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *port = std::stoi(portText);
  return !name->empty();
}

}  // namespace

bool isLoopback(const std::string& address) {
  std::string a = lower(address);
  if (a == "localhost" || a == "::1") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, a.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

bool hostAllowed(const std::string& host, const std::string& listenAddress, int port) {
  std::string name;
  int hostPort = 0;
  if (!splitHost(lower(host), &name, &hostPort) || hostPort != port) return false;
  std::string listen = lower(listenAddress);
  if (name == "localhost" || name == listen) return true;
  if (listen == "0.0.0.0" || listen == "::") return isIpLiteral(name);
  return false;
}

std::string bearerToken(const std::string& authorization) {
  static const std::string scheme = "bearer ";
  if (authorization.size() <= scheme.size() ||
      lower(authorization.substr(0, scheme.size())) != scheme)
    return "";
  std::size_t start = authorization.find_first_not_of(' ', scheme.size());
  return start == std::string::npos ? "" : authorization.substr(start);
}

}  // namespace kxd::serve
