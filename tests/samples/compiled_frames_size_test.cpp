// Every shipped model compiles its frames within a few KiB, and the
// compiled frames serve each command and move it has (the encoders are not
// needed for any of them).
#include <gtest/gtest.h>

#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance.h"
#include "encoding/compiled_frames.h"
#include "kxdll/kxdll.h"
#include "support/host.h"

using namespace kxtest;

namespace {

// The store's move form and an instance's frames of a shipped model stay
// below this together. The benchmark measures the whole heap an instance
// takes against the driver before compiled frames (which also had 32-bit
// nearest-speed tables); this keeps the frames' own part from growing.
constexpr std::uint32_t kShippedFramesLimit = 2560;

TEST(CompiledFramesSize, ShippedModelsCompileWithinAFewKiB) {
  int models = 0;
  std::vector<std::string> names;
  for (const char** name = kxdll_getModelList(KXDLL_SAMPLE_DIR); *name != nullptr; ++name)
    names.push_back(*name);
  for (const std::string& model : names) {
    InstancePtr i(kxdll_init(1, model.c_str(), "<parameter name='address'>1</parameter>",
                             recordFrame, recordValue, KXDLL_SAMPLE_DIR));
    ASSERT_TRUE(i) << model;
    ASSERT_NE(i->store->moves, nullptr) << model;
    const CompiledFrames* f = kx::framesOf(i.get());
    ASSERT_NE(f, nullptr) << model;
    // With an address the instance has no address-free frames of its own.
    EXPECT_EQ(kx::recordOf(i.get())->own, nullptr) << model;
    std::printf("%-28s descriptor %6d B, store moves %5u B, compiled frames %5u B\n", model.c_str(),
                i->store->size, i->store->moves->bytes, f->bytes);
    EXPECT_LE(i->store->moves->bytes + f->bytes, kShippedFramesLimit) << model;
    // Whatever the model serves, the compiled frames serve.
    std::uint8_t frame[kx::kCompiledFrameRoom];
    for (int code = 0; code < 256; ++code)
      for (int argument : {0, 1, 5, 50}) {
        recorder().clear();
        if (kxdll_execute(i.get(), code, argument) != 0) continue;
        EXPECT_GT(kx::commandFrame(*f, code, argument, frame), 0)
            << model << " code " << code << " argument " << argument;
      }
    for (int speed : {-100, -30, 0, 30, 100}) {
      recorder().clear();
      if (kxdll_movePtz(i.get(), speed, -speed, speed / 2) != 0) continue;
      EXPECT_GT(kx::moveFrame(*f, speed, -speed, speed / 2, frame), 0)
          << model << " speed " << speed;
    }
    ++models;
  }
  EXPECT_GE(models, 10);
}

}  // namespace
