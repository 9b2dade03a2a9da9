// The simulated device: positions that move with the speeds it was given,
// presets, auxiliary outputs, power and the selected input, changed by the
// calls that its frames decode to.
#ifndef KXD_SIMULATE_DEVICE_STATE_H
#define KXD_SIMULATE_DEVICE_STATE_H

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "simulate/call.h"

namespace kxsim {

// How fast a full speed (100) moves: pan and tilt in degrees per second;
// zoom, focus and iris, which run from 0 to 100 %, in percent per second.
constexpr double kPanTiltRate = 60.0;
constexpr double kLensRate = 25.0;

class DeviceState {
 public:
  struct Position {
    double pan = 0, tilt = 0, zoom = 0, focus = 50;
  };

  // Moves every axis by its speed over the time since the last call.
  void advanceTo(double seconds);
  // Carries out one call and says what it did ("go to preset 5"); empty
  // for a code that the host conventions give no meaning.
  std::string apply(const Call& call);
  // Carries out a frame that all these calls give: the device cannot tell
  // them apart, so it does what each means (a Pelco all-stop frame is the
  // stop, the move (0, 0, 0) and focus, iris and zoom at 0 alike). Says
  // what the first of them, chooseCall's, did.
  std::string carryOut(const std::vector<Call>& calls);

  std::string summary() const;
  nlohmann::ordered_json toJson() const;

  const Position& position() const { return position_; }
  double iris() const { return iris_; }
  bool power() const { return power_; }
  int input() const { return input_; }
  bool aux(int output) const;
  bool hasPreset(int preset) const { return presets_.count(preset) != 0; }

 private:
  std::string applyCommand(const Call& call);
  void stopAll();

  double now_ = 0;
  Position position_;
  double iris_ = 50;
  int panSpeed_ = 0, tiltSpeed_ = 0, zoomSpeed_ = 0, focusSpeed_ = 0, irisSpeed_ = 0;
  bool autoFocus_ = false;
  bool power_ = true;
  int input_ = -1;   // none selected yet
  int button_ = -1;  // last panel button command
  int preset_ = -1;  // last preset set or gone to
  std::map<int, Position> presets_;
  std::map<int, bool> aux_;
};

// The call whose meaning the device carries out, of all a frame can be: the
// first with a meaning other than a panel button, else the first.
const Call& chooseCall(const std::vector<Call>& calls);

}  // namespace kxsim

#endif
