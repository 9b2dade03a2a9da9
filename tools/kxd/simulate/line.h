// The lines a simulated device listens on: a pseudo-terminal in raw mode,
// TCP connections, UDP datagrams or VISCA over IP datagrams, all on this
// machine's loopback.
//   pty | tcp:PORT | udp:PORT | visca-ip:PORT   (PORT 0: any free port)
// Hosts write to them through the line module (tools/line).
#ifndef KXD_SIMULATE_LINE_H
#define KXD_SIMULATE_LINE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/bytes.h"

namespace kxsim {

struct LineName {
  enum class Kind { pty, tcp, udp, viscaIp };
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
  // The descriptors to wait on for input: the pty or the socket, and on
  // TCP the listening socket and every client's connection.
  virtual std::vector<int> fds() const = 0;
  // Called when fd is readable; appends what arrived to out and sets
  // *source to who sent it (each TCP client is a source of its own; the
  // pty and a UDP socket are one source). A datagram is a whole unit;
  // closed means that TCP client went away (the line keeps listening).
  virtual Got read(int fd, kxd::Bytes& out, int* source) = 0;
  // Sends bytes back to a source: down the pty, to the TCP client, to the
  // sender of the last datagram. False when they could not go.
  virtual bool reply(int source, const std::uint8_t* bytes, std::size_t count) = 0;
};

}  // namespace kxsim

#endif
