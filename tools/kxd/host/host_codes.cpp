// The host's command codes, as the table "Codes that shipped descriptors
// give a meaning" of docs/host-guide.md lists them, and 104, the panel's
// button commands. Other codes are decoded and shown, and change nothing
// in the device state.
#include "host/host_codes.h"

namespace kxsim {

namespace {

const HostCode kHostCodes[] = {
    {19, Action::focusSpeed, "focus"},
    {20, Action::irisSpeed, "iris"},
    {21, Action::zoomSpeed, "zoom"},
    {22, Action::named, "brightness"},
    {26, Action::named, "zoom lens speed"},
    {27, Action::named, "focus lens speed"},
    {28, Action::named, "exposure compensation"},
    {29, Action::named, "red gain"},
    {30, Action::named, "blue gain"},
    {32, Action::stop, "stop"},
    {33, Action::autoFocus, "auto focus on"},
    {34, Action::manualFocus, "auto focus off"},
    {37, Action::home, "home"},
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
    {65, Action::clearPreset, "clear preset"},
    {66, Action::auxOn, "aux on"},
    {67, Action::auxOff, "aux off"},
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
    {102, Action::goToPreset, "go to preset"},
    {103, Action::setPreset, "set preset"},
    {104, Action::button, "panel button"},
};

}  // namespace

const HostCode* findHostCode(int code) {
  for (const HostCode& c : kHostCodes)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace kxsim
