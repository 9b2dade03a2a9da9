// One opened connection to a device: a serial port (through libserialport,
// or a pseudo-terminal in raw mode, which that library does not open), a
// TCP stream or a connected UDP socket. The line's writer thread owns it.
#ifndef KXD_LINE_CONNECTION_H
#define KXD_LINE_CONNECTION_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line/line_address.h"
#include "line/serial_settings.h"

namespace kxline {

class Connection {
 public:
  // The connection a line names, or null and why in *error.
  static std::unique_ptr<Connection> open(const LineAddress& target, std::string* error);
  virtual ~Connection() = default;

  // The descriptor to poll for replies.
  virtual int fd() const = 0;
  // Writes one frame whole (one datagram on UDP) within timeout; "" or why
  // not. A stream that took part of a frame is no longer usable.
  virtual std::string write(const std::uint8_t* bytes, std::size_t count,
                            std::chrono::milliseconds timeout) = 0;
  // Appends what arrived to out; "" or why the connection is over (a TCP
  // peer that closed).
  virtual std::string read(std::vector<std::uint8_t>& out) = 0;
  // Serial lines: sets speed and framing, after the frames already written
  // have gone out; other lines ignore it.
  virtual std::string configure(const SerialSettings&) { return ""; }
};

}  // namespace kxline

#endif
