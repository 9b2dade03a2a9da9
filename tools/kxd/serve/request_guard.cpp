// Host header and token parsing for the request checks.
#include "serve/request_guard.h"

#include <cctype>

#include "http/address.h"

namespace kxd::serve {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An address literal in its usual text, so that every spelling of one
// address compares equal; a name as it is, in lower case.
std::string canonical(const std::string& name) {
  return http::canonicalAddress(name).value_or(lower(name));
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
  return http::isLoopback(address);
}

bool hostAllowed(const std::string& host, const std::string& listenAddress, int port) {
  std::string name;
  int hostPort = 0;
  if (!splitHost(lower(host), &name, &hostPort) || hostPort != port) return false;
  if (name == "localhost" || canonical(name) == canonical(listenAddress)) return true;
  if (http::isAnyAddress(listenAddress)) return http::canonicalAddress(name).has_value();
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
