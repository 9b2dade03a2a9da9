// What kxd simulate prints: one line per frame or run of skipped bytes
// (time, the bytes in hex, the decoded call, what the device did and its
// state), as text or as JSON lines, and on a terminal a status line that
// stays below them.
#ifndef KXD_SIMULATE_REPORTER_H
#define KXD_SIMULATE_REPORTER_H

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "simulate/device_state.h"
#include "simulate/splitter.h"

namespace kxsim {

class Reporter {
 public:
  Reporter(std::ostream& out, bool json, bool statusLine)
      : out_(out), json_(json), statusLine_(statusLine) {}

  void listening(const std::string& line, const std::string& model);
  // Carries out an intact frame's call on state, then prints the item.
  void report(double time, const StreamItem& item, DeviceState& state);
  // Redraws the status line (terminals only).
  void status(const DeviceState& state);
  // Ends the status line so that the shell's prompt starts afresh.
  void finish();

  long frames() const { return frames_; }  // intact and damaged
  long damaged() const { return damaged_; }
  long skippedBytes() const { return skippedBytes_; }

 private:
  void print(const std::string& line);

  std::ostream& out_;
  bool json_;
  bool statusLine_;
  bool statusShown_ = false;
  std::string lastStatus_;
  long frames_ = 0;
  long damaged_ = 0;
  long skippedBytes_ = 0;
};

// The JSON form of one call: {"kind":"exec","code":..,"argument":..}, with
// "protocolNumber" where the value field holds another number, or
// {"kind":"ptz","pan":..,"tilt":..,"zoom":..}.
nlohmann::ordered_json callJson(const Call& call);

}  // namespace kxsim

#endif
