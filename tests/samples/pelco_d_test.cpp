// Golden frames of the Pelco-D sample. Expected bytes come from the Pelco D
// Protocol Manual (TF-0002, version 2 revision 1): "The Message Format"
// (FF, address, command 1, command 2, data 1, data 2, sum of bytes 1 to 5
// modulo 256), "The Standard Command Set" (command bits, pan and tilt
// speeds 00 to 3F) and "Extended Commands" (presets, auxiliaries, flip,
// zero pan, remote reset). Host speeds follow docs/host-guide.md: speed
// byte = |speed| x 63 / 100, so 51 gives 20 and 100 gives 3F.
#include <gtest/gtest.h>

#include <climits>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Pelco-D";

TEST(PelcoDSample, MovesFromTheStandardCommandSet) {
  checkGoldenFrames(
      kModel,
      {
          {"pan left, pan speed 20", 1, move(-51, 0, 0), "FF 01 00 04 20 00 25"},
          {"pan right, pan speed 20", 1, move(51, 0, 0), "FF 01 00 02 20 00 23"},
          {"tilt up, tilt speed 20", 1, move(0, 51, 0), "FF 01 00 08 00 20 29"},
          {"tilt down, tilt speed 20", 1, move(0, -51, 0), "FF 01 00 10 00 20 31"},
          {"up-left, top speeds 3F", 1, move(-100, 100, 0), "FF 01 00 0C 3F 3F 8B"},
          {"down-right, top speeds 3F", 1, move(100, -100, 0), "FF 01 00 12 3F 3F 91"},
          {"zoom tele", 1, move(0, 0, 100), "FF 01 00 20 00 00 21"},
          {"zoom wide", 1, move(0, 0, -1), "FF 01 00 40 00 00 41"},
          {"pan left with zoom tele", 1, move(-51, 0, 100), "FF 01 00 24 20 00 45"},
          {"stop", 1, move(0, 0, 0), "FF 01 00 00 00 00 01"},
          {"pan right, speeds past 100 held at 3F", 1, move(1000000, 0, 0), "FF 01 00 02 3F 00 42"},
          {"pan left at INT_MIN held at 3F", 1, move(INT_MIN, 0, 0), "FF 01 00 04 3F 00 44"},
          {"pan right at speed 2: speed byte 01", 1, move(2, 0, 0), "FF 01 00 02 01 00 04"},
          {"pan left, address 2", 2, move(-100, 0, 0), "FF 02 00 04 3F 00 45"},
          {"pan left, address 128", 128, move(-100, 0, 0), "FF 80 00 04 3F 00 C3"},
          {"stop, address 255", 255, move(0, 0, 0), "FF FF 00 00 00 00 FF"},
      });
}

TEST(PelcoDSample, LensCommandsByHostCode) {
  checkGoldenFrames(kModel,
                    {
                        {"focus near", 1, execute(19, -100), "FF 01 01 00 00 00 02"},
                        {"focus far", 1, execute(19, 5), "FF 01 00 80 00 00 81"},
                        {"focus stop", 1, execute(19, 0), "FF 01 00 00 00 00 01"},
                        {"iris open", 1, execute(20, 100), "FF 01 02 00 00 00 03"},
                        {"iris close", 1, execute(20, -1), "FF 01 04 00 00 00 05"},
                        {"iris stop", 1, execute(20, 0), "FF 01 00 00 00 00 01"},
                        {"zoom tele", 1, execute(21, 30), "FF 01 00 20 00 00 21"},
                        {"zoom wide", 1, execute(21, -30), "FF 01 00 40 00 00 41"},
                        {"zoom stop", 1, execute(21, 0), "FF 01 00 00 00 00 01"},
                        {"stop", 1, execute(32), "FF 01 00 00 00 00 01"},
                        {"focus far, address 255", 255, execute(19, 100), "FF FF 00 80 00 00 7F"},
                        {"not served: power", 1, execute(38), ""},
                    });
}

TEST(PelcoDSample, ExtendedCommands) {
  checkGoldenFrames(
      kModel, {
                  {"go to preset 1", 1, execute(102, 1), "FF 01 00 07 00 01 09"},
                  {"go to preset 1 by its template", 1, execute(70, 1), "FF 01 00 07 00 01 09"},
                  {"go to preset 33 (flip)", 1, execute(102, 33), "FF 01 00 07 00 21 29"},
                  {"go to preset 255", 1, execute(102, 255), "FF 01 00 07 00 FF 07"},
                  {"set preset 1", 1, execute(103, 1), "FF 01 00 03 00 01 05"},
                  {"set preset 255", 1, execute(103, 255), "FF 01 00 03 00 FF 03"},
                  {"clear preset 32", 1, execute(65, 32), "FF 01 00 05 00 20 26"},
                  {"set auxiliary 1", 1, execute(66, 1), "FF 01 00 09 00 01 0B"},
                  {"clear auxiliary 8", 1, execute(67, 8), "FF 01 00 0B 00 08 14"},
                  {"go to preset 1, address 2", 2, execute(102, 1), "FF 02 00 07 00 01 0A"},
                  {"go to preset 255, address 255", 255, execute(102, 255), "FF FF 00 07 00 FF 05"},
                  {"set preset 10, address 255", 255, execute(103, 10), "FF FF 00 03 00 0A 0C"},
              });
}

TEST(PelcoDSample, PanelButtons) {
  checkGoldenFrames(
      kModel,
      {
          {"tilt up, speed 20", 1, press("Tilt up"), "FF 01 00 08 00 20 29"},
          {"stop", 1, release("Tilt up"), "FF 01 00 00 00 00 01"},
          {"pan left, speed 20", 1, press("Pan left"), "FF 01 00 04 20 00 25"},
          {"stop", 1, release("Pan left"), "FF 01 00 00 00 00 01"},
          {"pan right, speed 20", 1, press("Pan right"), "FF 01 00 02 20 00 23"},
          {"stop", 1, release("Pan right"), "FF 01 00 00 00 00 01"},
          {"tilt down, speed 20", 1, press("Tilt down"), "FF 01 00 10 00 20 31"},
          {"stop", 1, release("Tilt down"), "FF 01 00 00 00 00 01"},
          {"zoom tele", 1, press("Zoom tele"), "FF 01 00 20 00 00 21"},
          {"stop", 1, release("Zoom tele"), "FF 01 00 00 00 00 01"},
          {"zoom wide", 1, press("Zoom wide"), "FF 01 00 40 00 00 41"},
          {"stop", 1, release("Zoom wide"), "FF 01 00 00 00 00 01"},
          {"focus far", 1, press("Focus far"), "FF 01 00 80 00 00 81"},
          {"stop", 1, release("Focus far"), "FF 01 00 00 00 00 01"},
          {"focus near", 1, press("Focus near"), "FF 01 01 00 00 00 02"},
          {"stop", 1, release("Focus near"), "FF 01 00 00 00 00 01"},
          {"iris open", 1, press("Iris open"), "FF 01 02 00 00 00 03"},
          {"stop", 1, release("Iris open"), "FF 01 00 00 00 00 01"},
          {"iris close", 1, press("Iris close"), "FF 01 04 00 00 00 05"},
          {"stop", 1, release("Iris close"), "FF 01 00 00 00 00 01"},
          {"go to preset 12", 1, press("Go to preset", "12"), "FF 01 00 07 00 0C 14"},
          {"set preset 200", 1, press("Set preset", "200"), "FF 01 00 03 00 C8 CC"},
          {"clear preset 3", 1, press("Clear preset", "3"), "FF 01 00 05 00 03 09"},
          {"set auxiliary 3", 1, press("Auxiliary on (1-8)", "3"), "FF 01 00 09 00 03 0D"},
          {"clear auxiliary 3", 1, press("Auxiliary off (1-8)", "3"), "FF 01 00 0B 00 03 0F"},
          {"flip: go to preset 21", 1, press("Flip"), "FF 01 00 07 00 21 29"},
          {"zero pan: go to preset 22", 1, press("Zero pan"), "FF 01 00 07 00 22 2A"},
          {"remote reset", 1, press("Remote reset"), "FF 01 00 0F 00 00 10"},
          {"remote reset, address 255", 255, press("Remote reset"), "FF FF 00 0F 00 00 0E"},
      });
}

}  // namespace
