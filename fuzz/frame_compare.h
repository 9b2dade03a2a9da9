// For the descriptor fuzz target: every command, move and encoded move
// made by each frame producer on its own (the compiled frames, the store's
// move form, the encoders), at several addresses; aborts, naming the
// producer and the call, on any difference in the bytes or the result.
#ifndef KXDLL_FUZZ_FRAME_COMPARE_H
#define KXDLL_FUZZ_FRAME_COMPARE_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kxfuzz {

// steer() gives the next choice byte from the input.
void compareProducers(DriverInstance* instance, std::uint8_t (*steer)(void*), void* steerState);

}  // namespace kxfuzz

#endif
