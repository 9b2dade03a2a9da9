// Every shipped model gets frame plans of a few KiB, finished frames for
// its address within their bound, and plans that cover each command and
// move it serves (the encoders are not needed for any of them).
#include <gtest/gtest.h>

#include <cstdio>

#include "descriptor/store.h"
#include "driver/instance_frames.h"
#include "encoding/frame_plan.h"
#include "encoding/plan_use.h"
#include "kxdll/kxdll.h"
#include "support/host.h"

using namespace kxtest;

namespace {

// The plan of a shipped model stays below this: a few KiB.
constexpr std::uint32_t kShippedPlanLimit = 4096;

TEST(FramePlanSize, ShippedModelsArePlannedWithinAFewKiB) {
  int models = 0;
  std::vector<std::string> names;
  for (const char** name = kxdll_getModelList(KXDLL_SAMPLE_DIR); *name != nullptr; ++name)
    names.push_back(*name);
  for (const std::string& model : names) {
    InstancePtr i(kxdll_init(1, model.c_str(), "<parameter name='address'>1</parameter>",
                             recordFrame, recordValue, KXDLL_SAMPLE_DIR));
    ASSERT_TRUE(i) << model;
    const kx::FramePlans* plans = i->store->plans;
    ASSERT_NE(plans, nullptr) << model;
    EXPECT_LE(plans->bytes, kShippedPlanLimit) << model;
    const std::size_t perInstance = kx::instanceFramesSize(i->store);
    EXPECT_LE(perInstance, kx::kInstanceFramesLimit) << model;
    EXPECT_EQ(i->frames != nullptr, i->addressMask != nullptr && perInstance != 0) << model;
    std::printf("%-28s descriptor %6d B, plans %5u B, per instance %5zu B\n", model.c_str(),
                i->store->size, plans->bytes, perInstance);
    // Whatever the model serves, the plans serve.
    for (int code = 0; code < 256; ++code)
      for (int argument : {0, 1, 5, 50}) {
        recorder().clear();
        if (kxdll_execute(i.get(), code, argument) != 0) continue;
        EXPECT_NE(kx::chooseCommand(i->store, code, argument).kind, kx::PlanChoice::kEncoder)
            << model << " code " << code << " argument " << argument;
      }
    for (int speed : {-100, -30, 0, 30, 100})
      EXPECT_NE(kx::chooseMove(i->store, speed, -speed, speed / 2).kind, kx::PlanChoice::kEncoder)
          << model << " speed " << speed;
    ++models;
  }
  EXPECT_GE(models, 10);
}

}  // namespace
