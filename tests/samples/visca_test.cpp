// Golden frames of the VISCA sample. Expected bytes come from the VISCA
// command lists of the camera makers: Pan-tiltDrive (8x 01 06 01 VV WW 0p 0q
// FF; VV 01-18, WW 01-14; p 01 left, 02 right, 03 stop; q 01 up, 02 down,
// 03 stop), Home (8x 01 06 04 FF) and Reset (8x 01 06 05 FF); CAM_Zoom
// (Stop 8x 01 04 07 00 FF, Tele variable 2p, Wide variable 3p, p 0-7);
// CAM_Focus (Stop 00, Far 02, Near 03; Auto 8x 01 04 38 02 FF, Manual 03);
// CAM_Memory (Reset 8x 01 04 3F 00 pp FF, Set 01, Recall 02; memory numbers
// 0 to F); CAM_Power (On 8x 01 04 00 02 FF, Off 03); IF_Clear (8x 01 00 01
// FF). x is the camera address, 1 to 7. Host speeds follow
// docs/host-guide.md: VV = 1 + |pan| x 23 / 100, WW = 1 + |tilt| x 19 / 100,
// preset n is memory n - 1.
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "VISCA";

TEST(ViscaSample, PanTiltDrive) {
  checkGoldenFrames(
      kModel,
      {
          {"left, VV 18", 1, move(-100, 0, 0), "81 01 06 01 18 01 01 03 FF"},
          {"right, VV 18", 1, move(100, 0, 0), "81 01 06 01 18 01 02 03 FF"},
          {"up, WW 14", 1, move(0, 100, 0), "81 01 06 01 01 14 03 01 FF"},
          {"down, WW 14", 1, move(0, -100, 0), "81 01 06 01 01 14 03 02 FF"},
          {"upleft", 1, move(-100, 100, 0), "81 01 06 01 18 14 01 01 FF"},
          {"downright", 1, move(100, -100, 0), "81 01 06 01 18 14 02 02 FF"},
          {"left at the lowest speed, VV 01", 1, move(-1, 0, 0), "81 01 06 01 01 01 01 03 FF"},
          {"right, VV 0C", 1, move(50, 0, 0), "81 01 06 01 0C 01 02 03 FF"},
          {"up, WW 0A", 1, move(0, 50, 0), "81 01 06 01 01 0A 03 01 FF"},
          {"stop", 1, move(0, 0, 0), "81 01 06 01 01 01 03 03 FF"},
          {"zoom is no part of a drive frame", 1, move(50, 0, 100), "81 01 06 01 0C 01 02 03 FF"},
          {"a zoom alone has no drive frame", 1, move(0, 0, 50), ""},
          {"stop, camera 2", 2, move(0, 0, 0), "82 01 06 01 01 01 03 03 FF"},
          {"downleft, camera 7", 7, move(-100, -100, 0), "87 01 06 01 18 14 01 02 FF"},
          {"stop, camera 7", 7, move(0, 0, 0), "87 01 06 01 01 01 03 03 FF"},
          {"stop by host code", 1, execute(32), "81 01 06 01 01 01 03 03 FF"},
          {"home", 1, execute(37), "81 01 06 04 FF"},
          {"home, camera 7", 7, execute(37), "87 01 06 04 FF"},
      });
}

TEST(ViscaSample, ZoomAndFocus) {
  checkGoldenFrames(kModel,
                    {
                        {"tele variable, p 7", 1, execute(21, 100), "81 01 04 07 27 FF"},
                        {"tele variable, p 3", 1, execute(21, 50), "81 01 04 07 23 FF"},
                        {"tele variable, p 0", 1, execute(21, 1), "81 01 04 07 20 FF"},
                        {"wide variable, p 7", 1, execute(21, -100), "81 01 04 07 37 FF"},
                        {"wide variable, p 4", 1, execute(21, -60), "81 01 04 07 34 FF"},
                        {"wide variable, p 0", 1, execute(21, -1), "81 01 04 07 30 FF"},
                        {"zoom stop", 1, execute(21, 0), "81 01 04 07 00 FF"},
                        {"tele beyond 100: p 7", 1, execute(21, 5000), "81 01 04 07 27 FF"},
                        {"focus far", 1, execute(19, 100), "81 01 04 08 02 FF"},
                        {"focus near", 1, execute(19, -100), "81 01 04 08 03 FF"},
                        {"focus stop", 1, execute(19, 0), "81 01 04 08 00 FF"},
                        {"auto focus", 1, execute(33), "81 01 04 38 02 FF"},
                        {"manual focus", 1, execute(34), "81 01 04 38 03 FF"},
                        {"wide variable p 7, camera 3", 3, execute(21, -100), "83 01 04 07 37 FF"},
                        {"not served: iris", 1, execute(20, 100), ""},
                    });
}

TEST(ViscaSample, MemoryAndPower) {
  checkGoldenFrames(
      kModel, {
                  {"recall memory 0", 1, execute(102, 1), "81 01 04 3F 02 00 FF"},
                  {"recall memory 0 by its template", 1, execute(70, 1), "81 01 04 3F 02 00 FF"},
                  {"recall memory 5", 1, execute(102, 6), "81 01 04 3F 02 05 FF"},
                  {"recall memory F", 1, execute(102, 16), "81 01 04 3F 02 0F FF"},
                  {"recall memory 7F (wider lists)", 1, execute(102, 128), "81 01 04 3F 02 7F FF"},
                  {"set memory 0", 1, execute(103, 1), "81 01 04 3F 01 00 FF"},
                  {"set memory F", 1, execute(103, 16), "81 01 04 3F 01 0F FF"},
                  {"reset memory 0", 1, execute(65, 1), "81 01 04 3F 00 00 FF"},
                  {"reset memory F", 1, execute(65, 16), "81 01 04 3F 00 0F FF"},
                  {"power on", 1, execute(38), "81 01 04 00 02 FF"},
                  {"power off", 1, execute(39), "81 01 04 00 03 FF"},
                  {"recall memory F, camera 7", 7, execute(102, 16), "87 01 04 3F 02 0F FF"},
                  {"power on, camera 7", 7, execute(38), "87 01 04 00 02 FF"},
                  {"set memory 2, camera 5", 5, execute(103, 3), "85 01 04 3F 01 02 FF"},
              });
}

TEST(ViscaSample, PanelButtons) {
  checkGoldenFrames(kModel,
                    {
                        {"up, VV 0C WW 0A", 1, press("Tilt up"), "81 01 06 01 0C 0A 03 01 FF"},
                        {"stop", 1, release("Tilt up"), "81 01 06 01 01 01 03 03 FF"},
                        {"left", 1, press("Pan left"), "81 01 06 01 0C 0A 01 03 FF"},
                        {"stop", 1, release("Pan left"), "81 01 06 01 01 01 03 03 FF"},
                        {"right", 1, press("Pan right"), "81 01 06 01 0C 0A 02 03 FF"},
                        {"stop", 1, release("Pan right"), "81 01 06 01 01 01 03 03 FF"},
                        {"down", 1, press("Tilt down"), "81 01 06 01 0C 0A 03 02 FF"},
                        {"stop", 1, release("Tilt down"), "81 01 06 01 01 01 03 03 FF"},
                        {"home", 1, press("Home"), "81 01 06 04 FF"},
                        {"tele variable, p 3", 1, press("Zoom tele"), "81 01 04 07 23 FF"},
                        {"zoom stop", 1, release("Zoom tele"), "81 01 04 07 00 FF"},
                        {"wide variable, p 3", 1, press("Zoom wide"), "81 01 04 07 33 FF"},
                        {"zoom stop", 1, release("Zoom wide"), "81 01 04 07 00 FF"},
                        {"focus far", 1, press("Focus far"), "81 01 04 08 02 FF"},
                        {"focus stop", 1, release("Focus far"), "81 01 04 08 00 FF"},
                        {"focus near", 1, press("Focus near"), "81 01 04 08 03 FF"},
                        {"focus stop", 1, release("Focus near"), "81 01 04 08 00 FF"},
                        {"auto focus", 1, press("Auto focus"), "81 01 04 38 02 FF"},
                        {"manual focus", 1, press("Manual focus"), "81 01 04 38 03 FF"},
                        {"power on", 1, press("Power on"), "81 01 04 00 02 FF"},
                        {"power off", 1, press("Standby"), "81 01 04 00 03 FF"},
                        {"recall memory 4", 1, press("Recall preset", "5"), "81 01 04 3F 02 04 FF"},
                        {"set memory 4", 1, press("Set preset", "5"), "81 01 04 3F 01 04 FF"},
                        {"reset memory 4", 1, press("Reset preset", "5"), "81 01 04 3F 00 04 FF"},
                        {"pan-tilt reset", 1, press("Pan-tilt reset"), "81 01 06 05 FF"},
                        {"IF_Clear", 1, press("Clear interface"), "81 01 00 01 FF"},
                        {"IF_Clear, camera 7", 7, press("Clear interface"), "87 01 00 01 FF"},
                    });
}

}  // namespace
