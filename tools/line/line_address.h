// The line grammar every tool takes after --line: where a host's frames go.
//   none | serial:DEVICE | tcp:HOST:PORT | udp:HOST:PORT | visca-ip:HOST[:PORT]
// HOST may be a name, an IPv4 address or [an IPv6 address]; pty:PATH names
// a serial line too, as the simulator prints its pseudo-terminal.
#ifndef KXD_LINE_LINE_ADDRESS_H
#define KXD_LINE_LINE_ADDRESS_H

#include <optional>
#include <string>

namespace kxline {

struct LineAddress {
  enum class Kind { None, Serial, Tcp, Udp, ViscaIp };
  Kind kind = Kind::None;
  std::string device;  // serial
  std::string host;    // tcp, udp, visca-ip
  std::string port;    // tcp, udp, visca-ip: 1 to 65535
};

// The line a text names, or nothing with *error saying what is accepted.
std::optional<LineAddress> parseLineAddress(const std::string& text, std::string* error);

// The text that names the line ("tcp:127.0.0.1:4001"), as the user wrote it
// or with the default port filled in.
std::string describeLine(const LineAddress& target);

// What --line accepts, for help texts and errors.
extern const char* const kLineGrammar;

}  // namespace kxline

#endif
