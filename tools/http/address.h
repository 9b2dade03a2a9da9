// Addresses by what they are, not how they are spelled: "127.1",
// "0x7f000001" and "127.0.0.1" are one address. Numeric forms are read as
// the system's resolver reads them (inet_aton for IPv4), as binding does.
#ifndef KXD_HTTP_ADDRESS_H
#define KXD_HTTP_ADDRESS_H

#include <optional>
#include <string>

namespace kxd::http {

// The address in its usual text ("127.0.0.1", "::1"), or nothing when the
// text is not a numeric address. Brackets around an IPv6 address are taken
// off; an IPv4-mapped IPv6 address stays as it is.
std::optional<std::string> canonicalAddress(const std::string& text);

// 127.0.0.0/8, ::1 and IPv4-mapped 127.0.0.0/8, however written, and the
// name localhost; another name is loopback when every address it resolves
// to is.
bool isLoopback(const std::string& address);

// 0.0.0.0 or ::, however written: a server bound there listens on every
// interface.
bool isAnyAddress(const std::string& address);

}  // namespace kxd::http

#endif
