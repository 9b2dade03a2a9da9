// The host guide's zoom recipe: probing with kx_encodePtz tells which
// models carry zoom in their moves, and on the Pelco models a zoom through
// code 21 is the very frame of a zoom-only move (Samsung-T's code 21 picks
// the nearest of eight zoom speeds, its moves scale the speed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_device.h"

using namespace kxtest;

namespace {

struct ProbeCase {
  const char* model;
  bool movesCarryZoom;
  bool servesCode21;
  bool code21IsTheMove;
};

TEST(ZoomRecipe, ProbeAndCode21AgreeWithTheGuide) {
  const ProbeCase cases[] = {
      {"Pelco-D", true, true, true},
      {"Pelco-P", true, true, true},
      {"VISCA", false, true, false},
      {"Pelco-D (extended)", true, true, true},
      {"Pelco-P (extended)", true, true, true},
      {"VISCA (direct positioning)", false, true, false},
      {"Pelco-D (basic)", false, false, false},
      {"Generic video multiplexer", false, false, false},
      {"Samsung-T", true, true, false},
      {"Samsung SHR-3010", false, false, false},
      {"EverFocus EDSR", false, false, false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.model);
    SampleDevice device(c.model, 3);
    unsigned char frame[64];
    EXPECT_EQ(kx_encodePtz(device.instance()->store, 0, 0, 100, frame, 64) > 0, c.movesCarryZoom);
    for (int zoom : {-100, -40, 0, 1, 100}) {
      SCOPED_TRACE(zoom);
      int result = 0;
      const std::vector<std::string> byCode = device.run(execute(21, zoom), &result);
      EXPECT_EQ(result == 0, c.servesCode21);
      if (c.code21IsTheMove) {
        EXPECT_EQ(byCode, device.run(move(0, 0, zoom)));
      }
    }
  }
}

}  // namespace
