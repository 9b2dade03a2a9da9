// The host's command codes, as the table "Codes that shipped descriptors
// give a meaning" of docs/host-guide.md lists them, and 104, the panel's
// button commands. Other codes are decoded and shown, and change nothing
// in the device state.
#include "simulate/host_codes.h"

namespace kxsim {

namespace {

const HostCode kHostCodes[] = {
    {19, Action::focusSpeed, "focus"},
    {20, Action::irisSpeed, "iris"},
    {21, Action::zoomSpeed, "zoom"},
    {32, Action::stop, "stop"},
    {33, Action::autoFocus, "auto focus on"},
    {34, Action::manualFocus, "auto focus off"},
    {37, Action::home, "home"},
    {38, Action::powerOn, "power on"},
    {39, Action::powerOff, "power off"},
    {65, Action::clearPreset, "clear preset"},
    {66, Action::auxOn, "aux on"},
    {67, Action::auxOff, "aux off"},
    {69, Action::selectInput, "select input"},
    {70, Action::goToPreset, "go to preset"},
    {71, Action::setPreset, "set preset"},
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
