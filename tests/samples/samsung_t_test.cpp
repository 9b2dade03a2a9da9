// Golden frames of the Samsung-T sample. Expected bytes come from the
// Samsung-T Protocol User's Manual (Samsung Techwin, rev. 1.80E, July 2011):
// "1.3 Transmission Packet Format" (A0, camera ID, host ID 00, cmd1, cmd2,
// data1 to data4, AF, checksum = ~((byte 2 + ... + byte 9) & FF)) and the
// command tables of chapter 2, section by section below. Host speeds follow
// docs/host-guide.md: pan and tilt speed = |speed| x 63 / 100, zoom speed in
// a move = |zoom| x 8 / 100; codes 19 and 21 pick the nearest of the eight
// steps 13, 25, 38, 50, 63, 75, 88, 100.
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Samsung-T";

// 2.1 Pan/Tilt/Zoom/Focus/Brightness: cmd2 bit 1 right, bit 2 left, bit 3
// up, bit 4 down, bit 5 tele, bit 6 wide; data1 pan speed, data2 tilt
// speed, data3 zoom speed.
TEST(SamsungTSample, MovesFromPanTiltZoom) {
  checkGoldenFrames(
      kModel,
      {
          {"pan left, pan speed 20", 1, move(-51, 0, 0), "A0 01 00 00 04 20 00 00 00 AF DA"},
          {"pan right, pan speed 20", 1, move(51, 0, 0), "A0 01 00 00 02 20 00 00 00 AF DC"},
          {"tilt up, tilt speed 20", 1, move(0, 51, 0), "A0 01 00 00 08 00 20 00 00 AF D6"},
          {"tilt down, tilt speed 20", 1, move(0, -51, 0), "A0 01 00 00 10 00 20 00 00 AF CE"},
          {"up-left, speeds 3F", 1, move(-100, 100, 0), "A0 01 00 00 0C 3F 3F 00 00 AF 74"},
          {"down-right, speeds 3F", 1, move(100, -100, 0), "A0 01 00 00 12 3F 3F 00 00 AF 6E"},
          {"zoom tele, zoom speed 08", 1, move(0, 0, 100), "A0 01 00 00 20 00 00 08 00 AF D6"},
          {"zoom wide, zoom speed 04", 1, move(0, 0, -50), "A0 01 00 00 40 00 00 04 00 AF BA"},
          {"pan left with zoom tele", 1, move(-51, 0, 100), "A0 01 00 00 24 20 00 08 00 AF B2"},
          {"stop: no direction bit", 1, move(0, 0, 0), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"pan right at speed 2: pan speed 01", 1, move(2, 0, 0),
           "A0 01 00 00 02 01 00 00 00 AF FB"},
          {"zoom wide at speed 1: zoom speed 00", 1, move(0, 0, -1),
           "A0 01 00 00 40 00 00 00 00 AF BE"},
          {"pan left, camera 2", 2, move(-100, 0, 0), "A0 02 00 00 04 3F 00 00 00 AF BA"},
          {"stop, camera 16", 16, move(0, 0, 0), "A0 10 00 00 00 00 00 00 00 AF EF"},
          {"stop, camera FF", 255, move(0, 0, 0), "A0 FF 00 00 00 00 00 00 00 AF 00"},
          {"stop without an address: camera 00", kNoAddress, move(0, 0, 0),
           "A0 00 00 00 00 00 00 00 00 AF FF"},
      });
}

// 2.1 again: cmd1 bit 0 focus far, bit 1 focus near, bit 3 darker, bit 4
// brighter; data3 focus speed 10 to 80, zoom speed 01 to 08.
TEST(SamsungTSample, LensAndBrightnessByHostCode) {
  checkGoldenFrames(
      kModel,
      {
          {"focus near, focus speed 80", 1, execute(19, -100), "A0 01 00 02 00 00 00 80 00 AF 7C"},
          {"focus far, focus speed 10", 1, execute(19, 13), "A0 01 00 01 00 00 00 10 00 AF ED"},
          {"focus far, focus speed 40", 1, execute(19, 50), "A0 01 00 01 00 00 00 40 00 AF BD"},
          {"focus stop", 1, execute(19, 0), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"zoom tele, zoom speed 08", 1, execute(21, 100), "A0 01 00 00 20 00 00 08 00 AF D6"},
          {"zoom wide, zoom speed 01", 1, execute(21, -13), "A0 01 00 00 40 00 00 01 00 AF BD"},
          {"zoom tele at 20: nearest step 25, zoom speed 02", 1, execute(21, 20),
           "A0 01 00 00 20 00 00 02 00 AF DC"},
          {"zoom stop", 1, execute(21, 0), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"brighter", 1, execute(22, 100), "A0 01 00 10 00 00 00 00 00 AF EE"},
          {"darker", 1, execute(22, -1), "A0 01 00 08 00 00 00 00 00 AF F6"},
          {"stop", 1, execute(32), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"not served: iris", 1, execute(20, 100), ""},
          {"not served: presets", 1, execute(102, 1), ""},
      });
}

// 2.2 OSD Menu Control (menu on 00 B1 00, menu off 00 B1 01, menu enter
// 01 00 06), 2.10.9 One Shot AF (E0 15), 2.6.1 Run Group (00 21 P1, groups
// 00 to 05) and 2.7.1 Set PTZ Trace (00 71 P1 P2; P1 01 replay start, P2
// pattern 0 to 3).
TEST(SamsungTSample, MenuFocusAndSequences) {
  checkGoldenFrames(
      kModel,
      {
          {"OSD menu on", 1, execute(40), "A0 01 00 00 B1 00 00 00 00 AF 4D"},
          {"OSD menu off", 1, execute(41), "A0 01 00 00 B1 01 00 00 00 AF 4C"},
          {"menu enter", 1, execute(42), "A0 01 00 01 00 06 00 00 00 AF F7"},
          {"one shot AF", 1, execute(43), "A0 01 00 E0 15 00 00 00 00 AF 09"},
          {"run group 00", 1, execute(73, 0), "A0 01 00 00 21 00 00 00 00 AF DD"},
          {"run group 05", 1, execute(73, 5), "A0 01 00 00 21 05 00 00 00 AF D8"},
          {"run group 03, camera FF", 255, execute(73, 3), "A0 FF 00 00 21 03 00 00 00 AF DC"},
          {"replay PTZ trace 0", 1, execute(74, 0), "A0 01 00 00 71 01 00 00 00 AF 8C"},
          {"replay PTZ trace 3", 1, execute(74, 3), "A0 01 00 00 71 01 03 00 00 AF 89"},
          {"OSD menu on without an address", kNoAddress, execute(40),
           "A0 00 00 00 B1 00 00 00 00 AF 4E"},
      });
}

// The panel: 2.1 at pan and tilt speed 20, zoom speed 04 and focus speed
// 40; 2.5.3 Run Swing (00 1B P1; P1 00 pan, 02 pan/tilt), 2.6.2 Run Tour
// (00 25), 2.7.2 Stop PTZ Trace (00 73), 2.12.3 Freeze (00 5D 02 P1; P1 01
// on, 00 off).
TEST(SamsungTSample, PanelButtons) {
  checkGoldenFrames(
      kModel,
      {
          {"tilt up, speed 20", 1, press("Tilt up"), "A0 01 00 00 08 00 20 00 00 AF D6"},
          {"stop", 1, release("Tilt up"), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"pan left, speed 20", 1, press("Pan left"), "A0 01 00 00 04 20 00 00 00 AF DA"},
          {"pan right, speed 20", 1, press("Pan right"), "A0 01 00 00 02 20 00 00 00 AF DC"},
          {"tilt down, speed 20", 1, press("Tilt down"), "A0 01 00 00 10 00 20 00 00 AF CE"},
          {"zoom tele, zoom speed 04", 1, press("Zoom tele"), "A0 01 00 00 20 00 00 04 00 AF DA"},
          {"zoom wide, zoom speed 04", 1, press("Zoom wide"), "A0 01 00 00 40 00 00 04 00 AF BA"},
          {"stop", 1, release("Zoom wide"), "A0 01 00 00 00 00 00 00 00 AF FE"},
          {"focus far, focus speed 40", 1, press("Focus far"), "A0 01 00 01 00 00 00 40 00 AF BD"},
          {"focus near, focus speed 40", 1, press("Focus near"),
           "A0 01 00 02 00 00 00 40 00 AF BC"},
          {"brighter", 1, press("Brighter"), "A0 01 00 10 00 00 00 00 00 AF EE"},
          {"darker", 1, press("Darker"), "A0 01 00 08 00 00 00 00 00 AF F6"},
          {"run group 02", 1, press("Run group (0-5)", "2"), "A0 01 00 00 21 02 00 00 00 AF DB"},
          {"replay trace 1", 1, press("Replay trace (0-3)", "1"),
           "A0 01 00 00 71 01 01 00 00 AF 8B"},
          {"OSD menu on", 1, press("Menu on"), "A0 01 00 00 B1 00 00 00 00 AF 4D"},
          {"OSD menu off", 1, press("Menu off"), "A0 01 00 00 B1 01 00 00 00 AF 4C"},
          {"menu enter", 1, press("Menu enter"), "A0 01 00 01 00 06 00 00 00 AF F7"},
          {"one shot AF", 1, press("One shot AF"), "A0 01 00 E0 15 00 00 00 00 AF 09"},
          {"pan swing", 1, press("Pan swing"), "A0 01 00 00 1B 00 00 00 00 AF E3"},
          {"tilt swing", 1, press("Tilt swing"), "A0 01 00 00 1B 01 00 00 00 AF E2"},
          {"pan/tilt swing", 1, press("Pan-tilt swing"), "A0 01 00 00 1B 02 00 00 00 AF E1"},
          {"run tour", 1, press("Run tour"), "A0 01 00 00 25 00 00 00 00 AF D9"},
          {"stop PTZ trace", 1, press("Stop trace"), "A0 01 00 00 73 00 00 00 00 AF 8B"},
          {"freeze on", 1, press("Freeze"), "A0 01 00 00 5D 02 01 00 00 AF 9E"},
          {"freeze off", 1, release("Freeze"), "A0 01 00 00 5D 02 00 00 00 AF 9F"},
      });
}

}  // namespace
