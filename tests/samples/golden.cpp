// The golden table runner: one instance per address, one call per row.
#include "golden.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace kxtest {

void checkGoldenFrames(const char* model, const std::vector<GoldenFrame>& table) {
  std::map<int, std::unique_ptr<SampleDevice>> devices;
  for (const GoldenFrame& row : table) {
    SCOPED_TRACE(std::string(row.what) + ", address " + std::to_string(row.address) + ": " +
                 describe(row.call));
    std::unique_ptr<SampleDevice>& device = devices[row.address];
    if (!device) device = std::make_unique<SampleDevice>(model, row.address);
    int result = 0;
    const std::vector<std::string> frames = device->run(row.call, &result);
    if (std::string(row.frame).empty()) {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(result, -1);
    } else {
      EXPECT_EQ(frames, std::vector<std::string>{toHex(hex(row.frame))});
      EXPECT_EQ(result, 0);
    }
  }
}

}  // namespace kxtest
