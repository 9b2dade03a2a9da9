// What a command code means to the simulated device: the codes that
// docs/host-guide.md gives a meaning, as one small table (host_codes.cpp),
// so that a new convention there is one new line here.
#ifndef KXD_HOST_HOST_CODES_H
#define KXD_HOST_HOST_CODES_H

namespace kxsim {

enum class Action {
  focusSpeed,  // argument: speed, negative near, positive far
  irisSpeed,   // negative close, positive open
  zoomSpeed,   // negative wide, positive tele
  stop,        // pan and tilt stop
  autoFocus,
  manualFocus,
  home,
  powerOn,
  powerOff,
  goToPreset,  // argument: preset number
  setPreset,
  clearPreset,
  auxOn,  // argument: output number
  auxOff,
  selectInput,  // argument: input number, 0 blanks the monitor
  button,       // argument: the panel button's command number
  // Named and shown, changing nothing the device state tracks (lens
  // speeds, menus, positions of the extended command sets).
  named,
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
