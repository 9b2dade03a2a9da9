// What a command code means to the simulated device: the host conventions
// of docs/host-guide.md as one small table (host_codes.cpp), so that a new
// convention there is one new line here.
#ifndef KXD_SIMULATE_HOST_CODES_H
#define KXD_SIMULATE_HOST_CODES_H

namespace kxsim {

enum class Action {
  panSpeed,  // argument: signed speed
  tiltSpeed,
  zoomSpeed,
  focusSpeed,  // negative near, positive far
  irisSpeed,   // negative close, positive open
  stop,        // every axis stops
  autoFocus,
  autoIris,
  home,
  powerOn,
  powerOff,
  goToPreset,  // argument: preset number
  setPreset,
  clearPreset,
  auxOn,  // argument: output number
  auxOff,
  selectInput,  // argument: input number
  button,       // argument: the panel button's command number
};

struct HostCode {
  int code;
  Action action;
  const char* name;  // "go to preset"
};

// The entry for code, or null when the host conventions give it no meaning.
const HostCode* findHostCode(int code);

}  // namespace kxsim

#endif
