// Every shipped model compiles its frames for at most 2 KiB more per
// instance than the driver took before them, and the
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

// What an instance of a shipped model may take beyond the driver before
// compiled frames: the store's move form, the instance's frames and the
// driver's part of the instance record, less what the record index saves
// with nearest-speed tables of 16-bit entries where they had 32 (256
// entries for each speed tag with records). The benchmark measures the
// whole heap against that driver.
constexpr std::int64_t kShippedGrowthLimit = 2048;

std::int64_t growthOverBefore(const DriverInstance* i) {
  const CompiledFrames* f = kx::framesOf(i);
  std::int64_t tables = 0;
  for (const std::uint16_t* t : i->store->index->nearest) tables += t != nullptr;
  return static_cast<std::int64_t>(i->store->moves->bytes) + f->bytes +
         static_cast<std::int64_t>(sizeof(kx::InstanceRecord) - sizeof(DriverInstance)) -
         tables * 256 * 2;
}

TEST(CompiledFramesSize, ShippedModelsGrowByAtMostTwoKiB) {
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
    const std::int64_t growth = growthOverBefore(i.get());
    std::printf(
        "%-28s descriptor %6d B, store moves %5u B, compiled frames %5u B, growth %5lld B\n",
        model.c_str(), i->store->size, i->store->moves->bytes, f->bytes,
        static_cast<long long>(growth));
    EXPECT_LE(growth, kShippedGrowthLimit) << model;
    // Whatever the model serves, the compiled frames serve.
    kx::FrameRoom room;
    std::uint8_t* const frame = room.frame();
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
