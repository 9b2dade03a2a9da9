// The lines a simulated device listens on: a pseudo-terminal in raw mode,
// a TCP connection or UDP datagrams, all on this machine's loopback.
//   pty | tcp:PORT | udp:PORT        (PORT 0: any free port)
// Hosts write to them through the line module (tools/line).
#ifndef KXD_SIMULATE_LINE_H
#define KXD_SIMULATE_LINE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "format/bytes.h"

namespace kxsim {

struct LineName {
  enum class Kind { pty, tcp, udp };
  Kind kind = Kind::pty;
  int port = 0;
};

std::optional<LineName> parseListenLine(const std::string& text, std::string* error);

class LineListener {
 public:
  enum class Got { nothing, bytes, datagram, closed };

  // Opens the line; null, and why in *error, when it cannot.
  static std::unique_ptr<LineListener> open(const LineName& name, std::string* error);
  virtual ~LineListener() = default;

  // What a writer names this line by: "pty:/dev/pts/3", "tcp:127.0.0.1:4000".
  virtual std::string name() const = 0;
  // The descriptor to wait on for input.
  virtual int fd() const = 0;
  // Called when fd() is readable; appends what arrived to out. A datagram
  // is a whole unit; closed means a TCP client went away (the line keeps
  // listening for the next).
  virtual Got read(kxd::Bytes& out) = 0;
};

}  // namespace kxsim

#endif
