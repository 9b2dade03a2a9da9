// The host's command codes, as docs/host-guide.md lists them. Codes that
// shipped descriptors give no meaning are simply absent: their frames are
// decoded and shown, and change nothing in the device state.
#include "simulate/host_codes.h"

namespace kxsim {

namespace {

const HostCode kHostCodes[] = {
    {16, Action::panSpeed, "pan"},
    {17, Action::tiltSpeed, "tilt"},
    {18, Action::zoomSpeed, "zoom"},
    {19, Action::focusSpeed, "focus"},
    {20, Action::irisSpeed, "iris"},
    {32, Action::stop, "stop"},
    {33, Action::autoFocus, "auto focus"},
    {34, Action::home, "home"},
    {35, Action::autoIris, "auto iris"},
    {36, Action::powerOn, "power on"},
    {37, Action::powerOff, "power off"},
    {73, Action::clearPreset, "clear preset"},
    {74, Action::auxOn, "aux on"},
    {75, Action::auxOff, "aux off"},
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
