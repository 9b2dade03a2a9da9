// Golden frame tables: what a host call must put on the line, as the
// protocol's documents give it, checked through the public entry points.
#ifndef KXTEST_GOLDEN_H
#define KXTEST_GOLDEN_H

#include <vector>

#include "sample_device.h"

namespace kxtest {

struct GoldenFrame {
  const char* what;  // the frame's name in the protocol document
  int address;       // the "address" parameter, or kNoAddress
  Call call;
  const char* frame;  // hex; empty when the call must send nothing
};

// Runs every row on an instance of model at the row's address and expects
// exactly the row's frame (and result 0), or no frame and result -1.
void checkGoldenFrames(const char* model, const std::vector<GoldenFrame>& table);

}  // namespace kxtest

#endif
