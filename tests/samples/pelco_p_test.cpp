// Golden frames of the Pelco-P sample. Expected bytes come from the Pelco-P
// section of the Pelco receiver manual C466M-E ("Pelco P type RS-422
// control": the message format A0, address, data 1 to 4, AF, XOR of the
// seven bytes before it; the bits of data 1 and data 2; pan and tilt speeds
// 00 to 3F in data 3 and 4; the extended commands with presets and
// auxiliaries in data 4). Camera 1 is address byte 00. Host speeds follow
// docs/host-guide.md: speed byte = |speed| x 63 / 100.
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Pelco-P";

TEST(PelcoPSample, MovesFromTheStandardCommands) {
  checkGoldenFrames(
      kModel,
      {
          {"pan left, pan speed 20", 1, move(-51, 0, 0), "A0 00 00 04 20 00 AF 2B"},
          {"pan right, pan speed 20", 1, move(51, 0, 0), "A0 00 00 02 20 00 AF 2D"},
          {"tilt up, tilt speed 20", 1, move(0, 51, 0), "A0 00 00 08 00 20 AF 27"},
          {"tilt down, tilt speed 20", 1, move(0, -51, 0), "A0 00 00 10 00 20 AF 3F"},
          {"up-left, top speeds 3F", 1, move(-100, 100, 0), "A0 00 00 0C 3F 3F AF 03"},
          {"down-right, top speeds 3F", 1, move(100, -100, 0), "A0 00 00 12 3F 3F AF 1D"},
          {"zoom tele", 1, move(0, 0, 100), "A0 00 00 20 00 00 AF 2F"},
          {"zoom wide", 1, move(0, 0, -100), "A0 00 00 40 00 00 AF 4F"},
          {"tilt up with zoom wide", 1, move(0, 100, -50), "A0 00 00 48 00 3F AF 78"},
          {"stop", 1, move(0, 0, 0), "A0 00 00 00 00 00 AF 0F"},
          {"stop, camera 2", 2, move(0, 0, 0), "A0 01 00 00 00 00 AF 0E"},
          {"pan right, camera 32 (address 1F)", 32, move(100, 0, 0), "A0 1F 00 02 3F 00 AF 2D"},
          {"stop, camera 256 (address FF)", 256, move(0, 0, 0), "A0 FF 00 00 00 00 AF F0"},
      });
}

TEST(PelcoPSample, LensCommandsByHostCode) {
  checkGoldenFrames(kModel,
                    {
                        {"focus far", 1, execute(19, 100), "A0 00 01 00 00 00 AF 0E"},
                        {"focus near", 1, execute(19, -100), "A0 00 02 00 00 00 AF 0D"},
                        {"focus stop", 1, execute(19, 0), "A0 00 00 00 00 00 AF 0F"},
                        {"iris open", 1, execute(20, 100), "A0 00 04 00 00 00 AF 0B"},
                        {"iris close", 1, execute(20, -100), "A0 00 08 00 00 00 AF 07"},
                        {"zoom tele", 1, execute(21, 100), "A0 00 00 20 00 00 AF 2F"},
                        {"zoom wide", 1, execute(21, -7), "A0 00 00 40 00 00 AF 4F"},
                        {"zoom stop", 1, execute(21, 0), "A0 00 00 00 00 00 AF 0F"},
                        {"stop", 1, execute(32), "A0 00 00 00 00 00 AF 0F"},
                        {"iris close, camera 3", 3, execute(20, -100), "A0 02 08 00 00 00 AF 05"},
                    });
}

TEST(PelcoPSample, ExtendedCommands) {
  checkGoldenFrames(
      kModel,
      {
          {"go to preset 1", 1, execute(102, 1), "A0 00 00 07 00 01 AF 09"},
          {"go to preset 255", 1, execute(102, 255), "A0 00 00 07 00 FF AF F7"},
          {"set preset 1", 1, execute(103, 1), "A0 00 00 03 00 01 AF 0D"},
          {"clear preset 20", 1, execute(65, 20), "A0 00 00 05 00 14 AF 1E"},
          {"set auxiliary 1", 1, execute(66, 1), "A0 00 00 09 00 01 AF 07"},
          {"clear auxiliary 8", 1, execute(67, 8), "A0 00 00 0B 00 08 AF 0C"},
          {"go to preset 1, camera 2", 2, execute(102, 1), "A0 01 00 07 00 01 AF 08"},
          {"go to preset 32, camera 32", 32, execute(102, 32), "A0 1F 00 07 00 20 AF 37"},
          {"go to preset 255, camera 256", 256, execute(102, 255), "A0 FF 00 07 00 FF AF 08"},
      });
}

TEST(PelcoPSample, WithoutAnAddressFramesGoToCameraOne) {
  // The frames as the descriptor stores them, checksums included.
  checkGoldenFrames(
      kModel,
      {
          {"stop", kNoAddress, execute(32), "A0 00 00 00 00 00 AF 0F"},
          {"focus near", kNoAddress, execute(19, -1), "A0 00 02 00 00 00 AF 0D"},
          {"zoom tele", kNoAddress, execute(21, 1), "A0 00 00 20 00 00 AF 2F"},
          {"flip: go to preset 21", kNoAddress, press("Flip"), "A0 00 00 07 00 21 AF 29"},
          {"tilt up, speed 20", kNoAddress, press("Tilt up"), "A0 00 00 08 00 20 AF 27"},
          {"go to preset 7", kNoAddress, execute(102, 7), "A0 00 00 07 00 07 AF 0F"},
          {"pan left, pan speed 20", kNoAddress, move(-51, 0, 0), "A0 00 00 04 20 00 AF 2B"},
      });
}

TEST(PelcoPSample, PanelButtons) {
  checkGoldenFrames(
      kModel,
      {
          {"tilt up, speed 20", 1, press("Tilt up"), "A0 00 00 08 00 20 AF 27"},
          {"stop", 1, release("Tilt up"), "A0 00 00 00 00 00 AF 0F"},
          {"pan left, speed 20", 1, press("Pan left"), "A0 00 00 04 20 00 AF 2B"},
          {"stop", 1, release("Pan left"), "A0 00 00 00 00 00 AF 0F"},
          {"pan right, speed 20", 1, press("Pan right"), "A0 00 00 02 20 00 AF 2D"},
          {"stop", 1, release("Pan right"), "A0 00 00 00 00 00 AF 0F"},
          {"tilt down, speed 20", 1, press("Tilt down"), "A0 00 00 10 00 20 AF 3F"},
          {"stop", 1, release("Tilt down"), "A0 00 00 00 00 00 AF 0F"},
          {"zoom tele", 1, press("Zoom tele"), "A0 00 00 20 00 00 AF 2F"},
          {"stop", 1, release("Zoom tele"), "A0 00 00 00 00 00 AF 0F"},
          {"zoom wide", 1, press("Zoom wide"), "A0 00 00 40 00 00 AF 4F"},
          {"stop", 1, release("Zoom wide"), "A0 00 00 00 00 00 AF 0F"},
          {"focus far", 1, press("Focus far"), "A0 00 01 00 00 00 AF 0E"},
          {"stop", 1, release("Focus far"), "A0 00 00 00 00 00 AF 0F"},
          {"focus near", 1, press("Focus near"), "A0 00 02 00 00 00 AF 0D"},
          {"stop", 1, release("Focus near"), "A0 00 00 00 00 00 AF 0F"},
          {"iris open", 1, press("Iris open"), "A0 00 04 00 00 00 AF 0B"},
          {"stop", 1, release("Iris open"), "A0 00 00 00 00 00 AF 0F"},
          {"iris close", 1, press("Iris close"), "A0 00 08 00 00 00 AF 07"},
          {"stop", 1, release("Iris close"), "A0 00 00 00 00 00 AF 0F"},
          {"go to preset 12", 1, press("Go to preset", "12"), "A0 00 00 07 00 0C AF 04"},
          {"set preset 200", 1, press("Set preset", "200"), "A0 00 00 03 00 C8 AF C4"},
          {"clear preset 3", 1, press("Clear preset", "3"), "A0 00 00 05 00 03 AF 09"},
          {"set auxiliary 3", 1, press("Auxiliary on (1-8)", "3"), "A0 00 00 09 00 03 AF 05"},
          {"clear auxiliary 3", 1, press("Auxiliary off (1-8)", "3"), "A0 00 00 0B 00 03 AF 07"},
          {"zero pan: go to preset 22", 1, press("Zero pan"), "A0 00 00 07 00 22 AF 2A"},
          {"remote reset", 1, press("Remote reset"), "A0 00 00 0F 00 00 AF 00"},
          {"remote reset, camera 9", 9, press("Remote reset"), "A0 08 00 0F 00 00 AF 08"},
      });
}

}  // namespace
