// Sending through the frame plans: a command or a move whose frame the
// store's plans (and the instance's finished frames) cover goes out without
// the encoders; anything else is left to them.
#ifndef KXDLL_DRIVER_PLANNED_SEND_H
#define KXDLL_DRIVER_PLANNED_SEND_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kx {

// What a planned send returns when the plans do not cover the call.
constexpr int kNotPlanned = -2;

// kxdll_execute and kxdll_movePtz through the plans, for an instance that
// may send and whose store has plans: 0 sent, -1 none, or kNotPlanned.
int sendPlannedCommand(DriverInstance* instance, std::int32_t code, std::int32_t argument);
int sendPlannedMove(DriverInstance* instance, std::int32_t pan, std::int32_t tilt,
                    std::int32_t zoom);

}  // namespace kx

#endif
