// Carrying out calls on the simulated device and integrating its motion.
#include "simulate/device_state.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "descriptor/command_classes.h"
#include "instance/host_codes.h"

namespace kxsim {

using kxd::Action;
using kxd::findHostCode;
using kxd::HostCode;

namespace {

double clamp(double v, double lo, double hi) {
  return std::min(hi, std::max(lo, v));
}

// Pan turns all the way round: kept in -180 up to (not including) 180.
double wrapPan(double degrees) {
  double d = std::fmod(degrees + 180.0, 360.0);
  if (d < 0) d += 360.0;
  return d - 180.0;
}

double rounded(double v) {
  return std::round(v * 1000.0) / 1000.0;
}

std::string fixed1(double v) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(1);
  s << (std::fabs(v) < 0.05 ? 0.0 : v);
  return s.str();
}

bool meaningful(const Call& c) {
  if (c.isMove()) return true;
  const HostCode* h = findHostCode(c.code);
  return h != nullptr && h->action != Action::button;
}

}  // namespace

const Call& chooseCall(const std::vector<Call>& calls) {
  for (const Call& c : calls)
    if (meaningful(c)) return c;
  return calls.front();
}

std::string DeviceState::carryOut(const std::vector<Call>& calls) {
  if (calls.empty()) return "";
  const Call& chosen = chooseCall(calls);
  const std::string meaning = apply(chosen);
  if (!meaningful(chosen)) return meaning;
  std::vector<int> done{chosen.isMove() ? -1 : chosen.code};
  for (const Call& c : calls) {
    const int code = c.isMove() ? -1 : c.code;
    if (!meaningful(c) || std::find(done.begin(), done.end(), code) != done.end()) continue;
    done.push_back(code);
    apply(c);
  }
  return meaning;
}

void DeviceState::advanceTo(double seconds) {
  const double dt = seconds - now_;
  now_ = seconds;
  if (dt <= 0 || !power_) return;
  position_.pan = wrapPan(position_.pan + panSpeed_ / 100.0 * kPanTiltRate * dt);
  position_.tilt = clamp(position_.tilt + tiltSpeed_ / 100.0 * kPanTiltRate * dt, -90, 90);
  position_.zoom = clamp(position_.zoom + zoomSpeed_ / 100.0 * kLensRate * dt, 0, 100);
  position_.focus = clamp(position_.focus + focusSpeed_ / 100.0 * kLensRate * dt, 0, 100);
  iris_ = clamp(iris_ + irisSpeed_ / 100.0 * kLensRate * dt, 0, 100);
}

void DeviceState::stopAll() {
  panSpeed_ = tiltSpeed_ = zoomSpeed_ = focusSpeed_ = irisSpeed_ = 0;
}

bool DeviceState::aux(int output) const {
  auto it = aux_.find(output);
  return it != aux_.end() && it->second;
}

std::string DeviceState::apply(const Call& call) {
  const HostCode* host = call.isMove() ? nullptr : findHostCode(call.code);
  const bool wakes = host != nullptr && host->action == Action::powerOn;
  if (!power_ && !wakes && (call.isMove() || host != nullptr)) return "ignored: power is off";
  if (!call.isMove()) return applyCommand(call);
  // An axis the frame does not carry keeps its speed.
  if (call.axes & Call::kPan) panSpeed_ = call.pan;
  if (call.axes & Call::kTilt) tiltSpeed_ = call.tilt;
  if (call.axes & Call::kZoom) zoomSpeed_ = call.zoom;
  if (call.pan == 0 && call.tilt == 0 && call.zoom == 0) return "stop";
  std::ostringstream s;
  s << "move pan " << call.pan << " tilt " << call.tilt << " zoom " << call.zoom;
  return s.str();
}

std::string DeviceState::applyCommand(const Call& call) {
  const int argument = call.argument;
  const HostCode* host = findHostCode(call.code);
  if (host == nullptr) return "";
  const std::string name = host->name;
  // Numbers in the host's numbering, the protocol's beside them where the
  // field counts from another start.
  std::string withArgument = name + " " + std::to_string(argument);
  if (call.fieldNumber && *call.fieldNumber != argument)
    withArgument += " (protocol number " + std::to_string(*call.fieldNumber) + ")";
  switch (host->action) {
    case Action::zoomSpeed: zoomSpeed_ = argument; return withArgument;
    case Action::focusSpeed:
      focusSpeed_ = argument;
      if (argument != 0) autoFocus_ = false;
      return withArgument;
    case Action::irisSpeed: irisSpeed_ = argument; return withArgument;
    case Action::stop: panSpeed_ = tiltSpeed_ = 0; return name;
    case Action::autoFocus: autoFocus_ = true; return name;
    case Action::manualFocus: autoFocus_ = false; return name;
    case Action::home:
      panSpeed_ = tiltSpeed_ = 0;
      position_.pan = position_.tilt = 0;
      return name;
    case Action::powerOn: power_ = true; return name;
    case Action::powerOff:
      stopAll();
      power_ = false;
      return name;
    case Action::goToPreset: {
      preset_ = argument;
      auto it = presets_.find(argument);
      if (it == presets_.end()) return withArgument + " (not set: nothing moves)";
      panSpeed_ = tiltSpeed_ = zoomSpeed_ = focusSpeed_ = 0;
      position_ = it->second;
      return withArgument;
    }
    case Action::setPreset:
      presets_[argument] = position_;
      preset_ = argument;
      return withArgument;
    case Action::clearPreset: presets_.erase(argument); return withArgument;
    case Action::auxOn: aux_[argument] = true; return withArgument;
    case Action::auxOff: aux_[argument] = false; return withArgument;
    case Action::selectInput:
      input_ = argument;
      return argument == 0 ? withArgument + " (blank)" : withArgument;
    case Action::button: button_ = argument; return withArgument;
    // Fixed commands take no argument.
    case Action::named:
      return kx::commandClassOf(call.code) == kx::CommandClass::kFixed ? name : withArgument;
  }
  return "";
}

std::string DeviceState::summary() const {
  std::ostringstream s;
  s << "pan " << fixed1(position_.pan) << " tilt " << fixed1(position_.tilt) << " zoom "
    << fixed1(position_.zoom) << "% focus " << fixed1(position_.focus) << "% iris " << fixed1(iris_)
    << "%";
  if (panSpeed_ || tiltSpeed_ || zoomSpeed_ || focusSpeed_ || irisSpeed_)
    s << " moving " << panSpeed_ << "/" << tiltSpeed_ << "/" << zoomSpeed_ << "/" << focusSpeed_
      << "/" << irisSpeed_;
  if (autoFocus_) s << " af";
  if (preset_ >= 0) s << " at preset " << preset_;
  if (!presets_.empty()) {
    s << " presets";
    char sep = ' ';
    for (const auto& [n, p] : presets_) {
      s << sep << n;
      sep = ',';
    }
  }
  std::vector<int> on;
  for (const auto& [n, v] : aux_)
    if (v) on.push_back(n);
  if (!on.empty()) {
    s << " aux";
    char sep = ' ';
    for (int n : on) {
      s << sep << n;
      sep = ',';
    }
  }
  if (input_ >= 0) s << " input " << input_;
  if (!power_) s << " power off";
  return s.str();
}

nlohmann::ordered_json DeviceState::toJson() const {
  auto position = [](const Position& p) {
    return nlohmann::ordered_json{{"pan", rounded(p.pan)},
                                  {"tilt", rounded(p.tilt)},
                                  {"zoom", rounded(p.zoom)},
                                  {"focus", rounded(p.focus)}};
  };
  nlohmann::ordered_json j = position(position_);
  j["iris"] = rounded(iris_);
  j["speed"] = {{"pan", panSpeed_},
                {"tilt", tiltSpeed_},
                {"zoom", zoomSpeed_},
                {"focus", focusSpeed_},
                {"iris", irisSpeed_}};
  j["autoFocus"] = autoFocus_;
  j["power"] = power_;
  j["input"] = input_ >= 0 ? nlohmann::ordered_json(input_) : nlohmann::ordered_json();
  j["button"] = button_ >= 0 ? nlohmann::ordered_json(button_) : nlohmann::ordered_json();
  j["preset"] = preset_ >= 0 ? nlohmann::ordered_json(preset_) : nlohmann::ordered_json();
  nlohmann::ordered_json presets = nlohmann::ordered_json::object();
  for (const auto& [n, p] : presets_) presets[std::to_string(n)] = position(p);
  j["presets"] = presets;
  nlohmann::ordered_json aux = nlohmann::ordered_json::object();
  for (const auto& [n, v] : aux_) aux[std::to_string(n)] = v;
  j["aux"] = aux;
  return j;
}

}  // namespace kxsim
