// The device line that kxd serve owns: a serial port, a TCP or UDP client
// socket, or none (frames are only logged). Failures are reported per frame
// and the line reopens itself, on a later frame or when its keeper asks;
// nothing here ends the server. One line may be used from several threads.
#ifndef KXD_SERVE_LINE_H
#define KXD_SERVE_LINE_H

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "line/line_spec.h"
#include "line/serial_settings.h"

namespace kxd::serve {

// The line grammar is the line module's, shared by every tool.
using LineTarget = kxline::LineSpec;
using kxline::parseLineSpec;

using kxline::effectiveSerialSettings;
using kxline::SerialOverride;
using kxline::SerialSettings;

struct LineResult {
  bool written = false;  // the bytes went onto the line
  std::string status;    // "sent", "logged", or why nothing was written
  std::string note;      // something worth showing once (a new serial setting)
};

// What the line is doing, for the page's header.
struct LineState {
  enum class Kind { None, Up, Down, Reconnecting };
  Kind kind = Kind::None;
  std::string reason;  // why the line is down (kept while it reconnects)

  bool operator==(const LineState& other) const {
    return kind == other.kind && reason == other.reason;
  }
  bool operator!=(const LineState& other) const { return !(*this == other); }
};

// "none", "up", "down", "reconnecting".
const char* lineStateName(LineState::Kind kind);

class Line {
 public:
  Line(LineTarget target, SerialOverride serial);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Writes one frame. interfaceSettings is the settings text of the
  // descriptor whose instance made the frame; serial lines take their speed
  // and framing from it unless the command line overrode them.
  LineResult send(const unsigned char* data, std::size_t length,
                  const std::string& interfaceSettings);

  // Opens the line now, for an early report; an error is not fatal.
  std::string open();

  // The keeper's round, a few times a second: reads what a TCP peer sent
  // and notices a peer that closed; says whether a reopening is due (the
  // line is down and its pause after the last failure is over).
  bool maintain();
  // Marks a line that is down as reconnecting, so that its state tells it
  // while the caller's open() runs; false when there is nothing to reopen.
  bool markReconnecting();

  LineState state() const;
  std::string describe() const;
  bool isNone() const { return spec_.kind == LineTarget::Kind::None; }

 private:
  std::string openLocked();
  void downLocked(const std::string& reason);
  std::string openSerial();
  std::string openSocket();
  std::string configureSerial(const std::string& interfaceSettings, std::string* note);
  std::string writeAll(const unsigned char* data, std::size_t length);
  void drainInput();
  void closeFd();

  LineTarget spec_;
  SerialOverride serial_;
  mutable std::mutex mutex_;
  LineState state_;
  int fd_ = -1;
  std::optional<SerialSettings> applied_;
  std::chrono::steady_clock::time_point retryAfter_{};
};

}  // namespace kxd::serve

#endif
