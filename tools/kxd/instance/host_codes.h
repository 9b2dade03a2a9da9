// The command codes that docs/host-guide.md gives a meaning ("Codes that
// shipped descriptors give a meaning"), and 104, the panel's button
// commands: the one home of those codes. The codes a tool sends by name
// are constants; the table gives every code its action and its name, so
// that a new convention there is one new line here. kxd serve hands the
// named codes to its page (GET /api/models, "codes").
#ifndef KXD_INSTANCE_HOST_CODES_H
#define KXD_INSTANCE_HOST_CODES_H

namespace kxd {

// Argument: speed -100 to 100, 0 stops.
constexpr int kFocusSpeedCode = 19;  // negative near, positive far
constexpr int kIrisSpeedCode = 20;   // negative close, positive open
constexpr int kZoomSpeedCode = 21;   // negative wide, positive tele
// Argument ignored.
constexpr int kStopCode = 32;  // every motion on Pelco, pan and tilt on VISCA
constexpr int kAutoFocusCode = 33;
constexpr int kManualFocusCode = 34;
constexpr int kHomeCode = 37;
// Argument: the preset or output number.
constexpr int kClearPresetCode = 65;
constexpr int kAuxiliaryOnCode = 66;
constexpr int kAuxiliaryOffCode = 67;
constexpr int kGoToPresetCode = 102;  // any preset the device allows
constexpr int kSetPresetCode = 103;
// Argument: the button's command number.
constexpr int kButtonCode = 104;
// Auxiliary outputs are numbered 1 to 8 in every shipped descriptor.
constexpr int kAuxiliaryFirst = 1;
constexpr int kAuxiliaryLast = 8;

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

// Every code of the host guide, in code order.
inline constexpr HostCode kHostCodes[] = {
    {kFocusSpeedCode, Action::focusSpeed, "focus"},
    {kIrisSpeedCode, Action::irisSpeed, "iris"},
    {kZoomSpeedCode, Action::zoomSpeed, "zoom"},
    {22, Action::named, "brightness"},
    {26, Action::named, "zoom lens speed"},
    {27, Action::named, "focus lens speed"},
    {28, Action::named, "exposure compensation"},
    {29, Action::named, "red gain"},
    {30, Action::named, "blue gain"},
    {kStopCode, Action::stop, "stop"},
    {kAutoFocusCode, Action::autoFocus, "auto focus on"},
    {kManualFocusCode, Action::manualFocus, "auto focus off"},
    {kHomeCode, Action::home, "home"},
    {38, Action::powerOn, "power on"},
    {39, Action::powerOff, "power off"},
    {40, Action::named, "menu"},
    {41, Action::named, "leave menu"},
    {42, Action::named, "menu enter"},
    {43, Action::named, "one-push focus"},
    {44, Action::named, "flip"},
    {45, Action::named, "zero pan"},
    {46, Action::named, "run pattern"},
    {47, Action::named, "remote reset"},
    {kClearPresetCode, Action::clearPreset, "clear preset"},
    {kAuxiliaryOnCode, Action::auxOn, "aux on"},
    {kAuxiliaryOffCode, Action::auxOff, "aux off"},
    {69, Action::selectInput, "select input"},
    {70, Action::goToPreset, "go to preset"},
    {71, Action::setPreset, "set preset"},
    {73, Action::named, "run preset group"},
    {74, Action::named, "replay pattern"},
    {75, Action::named, "zoom position"},
    {76, Action::named, "focus position"},
    {77, Action::named, "pan/tilt position"},
    {78, Action::named, "pan/tilt offset"},
    {79, Action::named, "scan zone bound"},
    {101, Action::selectInput, "select input"},
    {kGoToPresetCode, Action::goToPreset, "go to preset"},
    {kSetPresetCode, Action::setPreset, "set preset"},
    {kButtonCode, Action::button, "panel button"},
};

// The entry for code, or null when the host conventions give it no meaning.
const HostCode* findHostCode(int code);

}  // namespace kxd

#endif
