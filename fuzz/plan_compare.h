// For the descriptor fuzz target: every command, move and encoded move
// through the frame plans against the same call with the plan pointers
// cleared (the encoders), at several addresses; aborts on any difference
// in the bytes sent or the result.
#ifndef KXDLL_FUZZ_PLAN_COMPARE_H
#define KXDLL_FUZZ_PLAN_COMPARE_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kxfuzz {

// steer() gives the next choice byte from the input.
void comparePlansWithEncoders(DriverInstance* instance, std::uint8_t (*steer)(void*),
                              void* steerState);

}  // namespace kxfuzz

#endif
