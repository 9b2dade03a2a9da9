// A host call as the simulated device recognises it: a command (code and
// argument, as kxdll_execute takes them) or a pan/tilt/zoom move (as
// kxdll_movePtz takes it), in the text form that kxd drive reads and kxd
// simulate prints: "exec 102 5", "ptz -50 0 0".
#ifndef KXD_SIMULATE_CALL_H
#define KXD_SIMULATE_CALL_H

#include <cstdint>
#include <optional>
#include <string>

namespace kxsim {

struct Call {
  enum class Kind { command, move };
  Kind kind = Kind::command;
  int code = 0;  // command
  int argument = 0;
  int pan = 0;  // move
  int tilt = 0;
  int zoom = 0;
  // The axes whose speed a move's frame carries (kPan | kTilt | kZoom): a
  // stepped frame moves one axis, a template frame those with a field.
  // Not part of the call's identity.
  int axes = kAllAxes;
  // A command read through a value field: the number the field holds, the
  // protocol's own, which one-based counting puts one below the argument
  // (VISCA memory 0 is the host's preset 1). Not part of the identity.
  std::optional<std::int32_t> fieldNumber;

  static constexpr int kPan = 1, kTilt = 2, kZoom = 4, kAllAxes = 7;

  static Call command(int code, int argument);
  static Call move(int pan, int tilt, int zoom, int axes = kAllAxes);
  bool isMove() const { return kind == Kind::move; }
  bool operator==(const Call& other) const;
  bool operator!=(const Call& other) const { return !(*this == other); }
};

// "exec CODE ARGUMENT" or "ptz PAN TILT ZOOM".
std::string formatCall(const Call& call);
// Reads the text form back; nothing (and why in *error) for anything else.
std::optional<Call> parseCall(const std::string& text, std::string* error);

}  // namespace kxsim

#endif
