// The simulated device: motion integrated over time, presets stored and
// recalled, power, outputs and inputs, and which of a frame's calls it
// carries out.
#include "simulate/device_state.h"

#include <gtest/gtest.h>

namespace {

using kxsim::Call;
using kxsim::DeviceState;

TEST(DeviceState, MovesIntegrateOverTime) {
  DeviceState s;
  s.apply(Call::move(50, -100, 100));
  s.advanceTo(2.0);
  EXPECT_DOUBLE_EQ(s.position().pan, 60.0);    // half of 60 degrees/s for 2 s
  EXPECT_DOUBLE_EQ(s.position().tilt, -90.0);  // held at the bottom
  EXPECT_DOUBLE_EQ(s.position().zoom, 50.0);
  s.apply(Call::move(0, 0, 0));
  s.advanceTo(10.0);
  EXPECT_DOUBLE_EQ(s.position().pan, 60.0);
  s.apply(Call::move(100, 0, 0));
  s.advanceTo(12.5);  // 150 degrees more: round past 180
  EXPECT_DOUBLE_EQ(s.position().pan, -150.0);
}

TEST(DeviceState, PresetsStoreAndRecallThePosition) {
  DeviceState s;
  s.apply(Call::move(100, 50, 0));
  s.advanceTo(1.0);
  EXPECT_EQ(s.apply(Call::command(103, 4)), "set preset 4");  // while moving
  s.advanceTo(2.0);
  EXPECT_EQ(s.apply(Call::command(102, 4)), "go to preset 4");
  EXPECT_DOUBLE_EQ(s.position().pan, 60.0);
  EXPECT_DOUBLE_EQ(s.position().tilt, 30.0);
  s.advanceTo(5.0);  // the recall stopped the move
  EXPECT_DOUBLE_EQ(s.position().pan, 60.0);
  EXPECT_EQ(s.apply(Call::command(102, 5)), "go to preset 5 (not set: nothing moves)");
  EXPECT_EQ(s.toJson()["preset"], 5);
  EXPECT_EQ(s.apply(Call::command(65, 4)), "clear preset 4");
  EXPECT_FALSE(s.hasPreset(4));
}

TEST(DeviceState, PowerOutputsAndInputs) {
  DeviceState s;
  EXPECT_EQ(s.apply(Call::command(66, 2)), "aux on 2");
  EXPECT_TRUE(s.aux(2));
  EXPECT_EQ(s.apply(Call::command(101, 3)), "select input 3");
  EXPECT_EQ(s.input(), 3);
  EXPECT_EQ(s.apply(Call::command(39, 0)), "power off");
  EXPECT_EQ(s.apply(Call::move(100, 0, 0)), "ignored: power is off");
  EXPECT_EQ(s.apply(Call::command(67, 2)), "ignored: power is off");
  EXPECT_TRUE(s.aux(2));
  s.advanceTo(3.0);
  EXPECT_DOUBLE_EQ(s.position().pan, 0.0);
  EXPECT_EQ(s.apply(Call::command(38, 0)), "power on");
  EXPECT_TRUE(s.power());
  // A code with no host meaning changes nothing and says nothing.
  EXPECT_EQ(s.apply(Call::command(3, 1)), "");
}

TEST(DeviceState, TheCallCarriedOutIsTheFirstWithAMeaningBesidesAButton) {
  EXPECT_EQ(kxsim::chooseCall({Call::command(104, 2), Call::command(3, 0), Call::command(102, 1)}),
            Call::command(102, 1));
  EXPECT_EQ(kxsim::chooseCall({Call::command(104, 2), Call::command(3, 0)}), Call::command(104, 2));
  EXPECT_EQ(kxsim::chooseCall({Call::command(3, 0), Call::move(1, 2, 3)}), Call::move(1, 2, 3));
}

TEST(DeviceState, AFrameDoesWhatEveryCallItCanBeMeans) {
  DeviceState s;
  s.apply(Call::command(19, 50));
  s.apply(Call::command(21, -30));
  s.apply(Call::move(40, 20, 0, Call::kPan | Call::kTilt));
  EXPECT_EQ(s.toJson()["speed"]["zoom"], -30);  // a frame without zoom leaves it running
  // One all-stop frame: the move, the stop and focus and zoom at 0.
  EXPECT_EQ(s.carryOut({Call::move(0, 0, 0), Call::command(32, 0), Call::command(19, 0),
                        Call::command(21, 0)}),
            "stop");
  const nlohmann::ordered_json speed = s.toJson()["speed"];
  EXPECT_EQ(speed, (nlohmann::ordered_json{
                       {"pan", 0}, {"tilt", 0}, {"zoom", 0}, {"focus", 0}, {"iris", 0}}));
  // A button that repeats another command's frame does that command.
  EXPECT_EQ(s.carryOut({Call::command(104, 3), Call::command(71, 2)}), "set preset 2");
  EXPECT_TRUE(s.hasPreset(2));
  EXPECT_TRUE(s.toJson()["button"].is_null());
  EXPECT_EQ(s.carryOut({Call::command(104, 3)}), "panel button 3");
  EXPECT_EQ(s.toJson()["button"], 3);
}

TEST(DeviceState, JsonCarriesPositionsSpeedsAndPresets) {
  DeviceState s;
  s.apply(Call::command(19, -40));
  s.apply(Call::command(103, 1));
  const nlohmann::ordered_json j = s.toJson();
  EXPECT_EQ(j["speed"]["focus"], -40);
  EXPECT_EQ(j["presets"]["1"]["pan"], 0.0);
  EXPECT_TRUE(j["input"].is_null());
  EXPECT_TRUE(j["power"].get<bool>());
}

}  // namespace
