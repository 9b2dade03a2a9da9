// Numeric addresses through getaddrinfo with AI_NUMERICHOST, which accepts
// what inet_aton accepts for IPv4 (RFC 6943, 3.1.1: "127.1", octal, hex)
// and the RFC 4291 forms for IPv6.
#include "http/address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace kxd::http {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfo = std::unique_ptr<addrinfo, AddrInfoFree>;

AddrInfo resolve(const std::string& text, bool numericOnly) {
  std::string name = text;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  if (name.empty()) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return nullptr;
  return AddrInfo(found);
}

bool loopbackSockaddr(const sockaddr* a) {
  if (a->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(a);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (a->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool anySockaddr(const sockaddr* a) {
  if (a->sa_family == AF_INET)
    return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr == htonl(INADDR_ANY);
  if (a->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
    return IN6_IS_ADDR_UNSPECIFIED(&v6);
  }
  return false;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<std::string> canonicalAddress(const std::string& text) {
  AddrInfo found = resolve(text, true);
  if (!found) return std::nullopt;
  char host[NI_MAXHOST];
  if (getnameinfo(found->ai_addr, found->ai_addrlen, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return std::nullopt;
  return std::string(host);
}

bool isLoopback(const std::string& address) {
  if (lower(address) == "localhost") return true;  // RFC 6761, 6.3
  AddrInfo found = resolve(address, true);
  if (!found) found = resolve(address, false);
  if (!found) return false;
  for (const addrinfo* a = found.get(); a; a = a->ai_next)
    if (!loopbackSockaddr(a->ai_addr)) return false;
  return true;
}

bool isAnyAddress(const std::string& address) {
  AddrInfo found = resolve(address, true);
  return found && anySockaddr(found->ai_addr);
}

}  // namespace kxd::http
