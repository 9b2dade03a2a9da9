// Lines of kxd simulate's output, text or JSON, and the terminal status line.
#include "simulate/reporter.h"

#include <cstdio>
#include <sstream>

#include "format/bytes.h"
#include "format/text.h"
#include "host/output.h"

namespace kxsim {

namespace {

// Pads to nine characters, so 1.5 gives four spaces and "1.500"; the columns line up until the
// time reaches 100000 seconds.
std::string timeText(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%9.3f", t);
  return buf;
}

// The mask keeps the result to two digits, which with the ending zero fit buf: 0x105 gives "05",
// and -1 gives "FF" rather than eight digits.
std::string hexByte(int b) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
  return buf;
}

std::string withAddress(const Decoding& d) {
  std::string call = formatCall(chooseCall(d.calls));
  return d.address ? call + " @" + std::to_string(*d.address) : call;
}

// The other calls that give the same bytes, the first few of them (a stop
// frame is often every button's release too); --json lists them all.
std::string others(const Decoding& d) {
  constexpr std::size_t kShown = 4;
  const Call& chosen = chooseCall(d.calls);
  std::string s;
  std::size_t shown = 0;
  for (const Call& c : d.calls) {
    if (c == chosen) continue;
    // With seven calls, one of them chosen, four others are listed; the fifth finds shown at 4 and
    // the text ends ", 2 more)". The count takes off one for the chosen call, so it relies on that
    // call being in the list just once.
    if (shown++ == kShown) {
      s += ", " + std::to_string(d.calls.size() - 1 - kShown) + " more";
      break;
    }
    s += s.empty() ? " (also " : ", ";
    s += formatCall(c);
  }
  return s.empty() ? s : s + ")";
}

}  // namespace

nlohmann::ordered_json callJson(const Call& call) {
  if (call.isMove())
    return {{"kind", "ptz"}, {"pan", call.pan}, {"tilt", call.tilt}, {"zoom", call.zoom}};
  nlohmann::ordered_json j{{"kind", "exec"}, {"code", call.code}, {"argument", call.argument}};
  if (call.fieldNumber && *call.fieldNumber != call.argument)
    j["protocolNumber"] = *call.fieldNumber;
  return j;
}

// The status line is written without a newline, so the cursor stays on it and the next line can
// wipe it, take its place and draw it again below. Without a status line no escape sequences are
// written, which keeps piped output plain.
void Reporter::print(const std::string& line) {
  if (statusShown_) out_ << "\r\033[K";
  out_ << line << '\n';
  statusShown_ = false;
  if (statusLine_ && !lastStatus_.empty()) {
    out_ << lastStatus_;
    statusShown_ = true;
  }
  out_.flush();
}

void Reporter::listening(const std::string& line, const std::string& model) {
  // dump() throws on text that is not valid UTF-8, so the model name is converted first.
  if (json_)
    print(nlohmann::ordered_json{{"listening", line}, {"model", kxd::latin1ToUtf8(model)}}.dump());
  else
    print("listening " + line + "  (" + kxd::terminalText(model) + ")");
}

void Reporter::report(double time, const StreamItem& item, DeviceState& state) {
  if (item.skipped) {
    skippedBytes_ += static_cast<long>(item.skippedBytes.size());
    const std::string hex = kxd::formatHex(item.skippedBytes);
    if (json_) {
      print(nlohmann::ordered_json{
          {"time", time}, {"hex", hex}, {"status", "skipped"}, {"bytes", item.skippedBytes.size()}}
                .dump());
    } else {
      print(timeText(time) + "  " + hex + "  skipped " + std::to_string(item.skippedBytes.size()) +
            " byte(s): no frame of this device starts here");
    }
    return;
  }
  const Decoding& d = item.decoding;
  ++frames_;
  std::string meaning;
  if (d.status == Decoding::Status::ok) {
    // The state is brought up to the frame's time before the call changes it, so the call does not
    // act on a state from an earlier moment.
    state.advanceTo(time);
    meaning = state.carryOut(d.calls);
  } else {
    // Every status but ok counts here, a frame for another address included; none of them touches
    // the state.
    ++damaged_;
  }
  const std::string hex = kxd::formatHex(d.frame);
  if (json_) {
    nlohmann::ordered_json j{{"time", time}, {"hex", hex}, {"status", statusName(d.status)}};
    if (d.address) j["address"] = *d.address;
    // A frame may decode to no call at all; then both keys are left out and chooseCall is not
    // asked to pick from an empty list.
    if (!d.calls.empty()) {
      j["call"] = formatCall(chooseCall(d.calls));
      nlohmann::ordered_json calls = nlohmann::ordered_json::array();
      for (const Call& c : d.calls) calls.push_back(callJson(c));
      j["calls"] = calls;
    }
    if (d.status == Decoding::Status::badChecksum)
      j["expectedChecksum"] = hexByte(d.expectedChecksum);
    if (d.status == Decoding::Status::ok) j["meaning"] = meaning;
    // Ignored frames carry the state too, unchanged; the text form shows it for ok frames only.
    j["state"] = state.toJson();
    print(j.dump());
    return;
  }
  std::string line = timeText(time) + "  " + hex + "  ";
  switch (d.status) {
    case Decoding::Status::ok:
      line += withAddress(d) + others(d);
      if (!meaning.empty()) line += ": " + meaning;
      line += "  | " + state.summary();
      break;
    case Decoding::Status::badChecksum:
      line += "bad checksum (should end " + hexByte(d.expectedChecksum) +
              "), ignored: " + withAddress(d) + others(d);
      break;
    case Decoding::Status::otherAddress:
      line += d.address ? "for address " + std::to_string(*d.address) : "without an address";
      line += ", ignored: " + withAddress(d) + others(d);
      break;
    case Decoding::Status::unknown: line += "unknown frame, ignored"; break;
  }
  print(line);
}

// Does not move the state on in time, so the caller calls advanceTo first. The text is kept in
// lastStatus_ for print to redraw; without a status line it stays empty.
void Reporter::status(const DeviceState& state) {
  if (!statusLine_) return;
  std::ostringstream s;
  s << "[" << frames_ << " frame(s)";
  if (damaged_) s << ", " << damaged_ << " damaged";
  if (skippedBytes_) s << ", " << skippedBytes_ << " byte(s) skipped";
  s << "] " << state.summary();
  lastStatus_ = s.str();
  out_ << "\r\033[K" << lastStatus_ << std::flush;
  statusShown_ = true;
}

// Call it last: lastStatus_ is kept, so a later print would draw the status line again.
void Reporter::finish() {
  if (statusShown_) out_ << '\n' << std::flush;
  statusShown_ = false;
}

}  // namespace kxsim
