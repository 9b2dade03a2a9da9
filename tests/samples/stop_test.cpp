// Stopping is safe: for every sample, kxdll_movePtz(0, 0, 0) sends the
// protocol's documented stop, the same frame as the stop command 32, so a
// host that lets go of the stick stops every axis that moves can start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_device.h"

using namespace kxtest;

namespace {

struct StopCase {
  const char* model;
  int address;
  const char* stop;  // hex; empty when the model has no moves at all
};

TEST(SampleStop, FullStopIsTheProtocolsStopFrame) {
  const StopCase cases[] = {
      // Pelco D Protocol Manual: all command and data bytes zero.
      {"Pelco-D", 1, "FF 01 00 00 00 00 01"},
      {"Pelco-D", 255, "FF FF 00 00 00 00 FF"},
      {"Pelco-D (basic)", 1, "FF 01 00 00 00 00 01"},
      // Pelco manual C466M-E, Pelco-P: data 1 to 4 zero.
      {"Pelco-P", 1, "A0 00 00 00 00 00 AF 0F"},
      {"Pelco-P", 32, "A0 1F 00 00 00 00 AF 10"},
      // VISCA Pan-tiltDrive Stop: 8x 01 06 01 VV WW 03 03 FF.
      {"VISCA", 1, "81 01 06 01 01 01 03 03 FF"},
      {"VISCA", 7, "87 01 06 01 01 01 03 03 FF"},
      {"Pelco-D (extended)", 1, "FF 01 00 00 00 00 01"},
      {"Pelco-P (extended)", 1, "A0 00 00 00 00 00 AF 0F"},
      {"VISCA (direct positioning)", 1, "81 01 06 01 01 01 03 03 FF"},
      // Samsung-T Protocol User's Manual, 2.1: no direction bit, no speed.
      {"Samsung-T", 1, "A0 01 00 00 00 00 00 00 00 AF FE"},
      {"Samsung-T", 255, "A0 FF 00 00 00 00 00 00 00 AF 00"},
      {"Generic video multiplexer", 1, ""},
      {"EverFocus EDSR", 1, ""},
      {"Samsung SHR-3010", 1, ""},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.address));
    SampleDevice device(c.model, c.address);
    int result = 0;
    const std::vector<std::string> stop = device.run(move(0, 0, 0), &result);
    if (std::string(c.stop).empty()) {
      EXPECT_TRUE(stop.empty());
      EXPECT_EQ(result, -1);
      // Nothing moves either, so there is nothing to stop.
      EXPECT_TRUE(device.run(move(100, 100, 100)).empty());
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stop, std::vector<std::string>{c.stop});
    EXPECT_EQ(device.run(execute(32)), stop);
  }
}

// Each move that the sample can make on one axis carries that axis's
// motion; the full stop carries none of it. A move that sends nothing (VISCA
// zoom, which is a command of its own) is not a move of kxdll_movePtz.
TEST(SampleStop, EveryMovingAxisDiffersFromTheStop) {
  struct AxisCase {
    const char* model;
    std::vector<int> movingAxes;  // 0 pan, 1 tilt, 2 zoom
  };
  const AxisCase cases[] = {
      {"Pelco-D", {0, 1, 2}},
      {"Pelco-P", {0, 1, 2}},
      {"VISCA", {0, 1}},
      {"Pelco-D (extended)", {0, 1, 2}},
      {"Pelco-P (extended)", {0, 1, 2}},
      {"VISCA (direct positioning)", {0, 1}},
      {"Samsung-T", {0, 1, 2}},
  };
  for (const AxisCase& c : cases) {
    SampleDevice device(c.model, 1);
    const std::vector<std::string> stop = device.run(move(0, 0, 0));
    for (int axis = 0; axis < 3; ++axis) {
      for (int speed : {-100, -1, 1, 100}) {
        SCOPED_TRACE(std::string(c.model) + " axis " + std::to_string(axis) + " speed " +
                     std::to_string(speed));
        int speeds[3] = {0, 0, 0};
        speeds[axis] = speed;
        const std::vector<std::string> frames = device.run(move(speeds[0], speeds[1], speeds[2]));
        bool moving = false;
        for (int a : c.movingAxes) moving = moving || a == axis;
        if (!moving) {
          EXPECT_TRUE(frames.empty());
          continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_NE(frames, stop);
      }
    }
  }
}

}  // namespace
