// Golden frames of the VISCA sample with direct positioning. Expected bytes
// come from the makers' VISCA command lists, named in each row:
//   [D80]  Sony, Color Video Camera Technical Manual EVI-D80N/P/D90N/P
//          (A-E4V-100-11): "EVI-D80N/D80P/D90N/D90P Command List (3/3)",
//          page 31 (Pan-tiltDrive, AbsolutePosition, RelativePosition,
//          Home, Reset, CAM_Memory 0 to 5; VV 01-18, WW 01-17; pan E1E5 to
//          1E1B, tilt FC75 to 0FF0) and "Lens control", page 41 (zoom 0000
//          to 7AC0, focus 1000 to C000);
//   [DVDO] DVDO C3-1 VISCA Control Protocol, command table (CAM_Zoom and
//          CAM_Focus Stop, Variable and Direct, Auto and Manual Focus,
//          CAM_Power, CAM_WB modes, CAM_RGain and CAM_BGain, CAM_AE modes);
//   [AVER] AVer PTZ310 user manual, VISCA command set, page 37 (CAM_ExpComp,
//          CAM_BackLight);
//   [BZB]  BZBGEAR BG-UPTZ-ND product manual, "VISCA Protocol Control
//          Command", page 24 (CAM_WB One Push Trigger).
// x is the camera address, 1 to 7. Host speeds follow docs/host-guide.md:
// VV = 1 + |pan| x 23 / 100, WW = 1 + |tilt| x 22 / 100; preset n is
// memory n - 1; a pan/tilt position is YYYY x 10000h + ZZZZ.
#include <gtest/gtest.h>

#include <cstdint>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "VISCA (direct positioning)";

// The host's argument for pan position YYYY and tilt position ZZZZ.
int position(std::uint16_t pan, std::uint16_t tilt) {
  return static_cast<int>((static_cast<std::uint32_t>(pan) << 16) | tilt);
}

TEST(ViscaDirectSample, PanTiltDriveAndPositions) {
  checkGoldenFrames(
      kModel,
      {
          // [D80] p. 31, Pan-tiltDrive Up, WW 17 the top tilt speed.
          {"up, WW 17", 1, move(0, 100, 0), "81 01 06 01 01 17 03 01 FF"},
          // [D80] p. 31, Pan-tiltDrive DownLeft, VV 18 and WW 17.
          {"downleft, top speeds", 1, move(-100, -100, 0), "81 01 06 01 18 17 01 02 FF"},
          // [D80] p. 31, Pan-tiltDrive Right, VV 0C.
          {"right, VV 0C", 1, move(50, 0, 0), "81 01 06 01 0C 01 02 03 FF"},
          // [D80] p. 31, Pan-tiltDrive Down, WW 0C.
          {"down, WW 0C", 1, move(0, -50, 0), "81 01 06 01 01 0C 03 02 FF"},
          // [D80] p. 31, Pan-tiltDrive Stop.
          {"stop", 1, move(0, 0, 0), "81 01 06 01 01 01 03 03 FF"},
          {"stop by host code", 1, execute(32), "81 01 06 01 01 01 03 03 FF"},
          {"zoom is no part of a drive frame", 1, move(0, 0, 50), ""},
          // [D80] p. 31, Home.
          {"home", 1, execute(37), "81 01 06 04 FF"},
          // [D80] p. 31, AbsolutePosition at the centre, 0000 0000.
          {"absolute, centre", 1, execute(77, 0), "81 01 06 02 18 17 00 00 00 00 00 00 00 00 FF"},
          // [D80] p. 31, AbsolutePosition: pan 1E1B and tilt 0FF0, the ends
          // of the ranges with Image Flip off.
          {"absolute, right and top ends", 1, execute(77, position(0x1E1B, 0x0FF0)),
           "81 01 06 02 18 17 01 0E 01 0B 00 0F 0F 00 FF"},
          // [D80] p. 31, AbsolutePosition: pan E1E5 and tilt FC75.
          {"absolute, left and bottom ends", 1, execute(77, position(0xE1E5, 0xFC75)),
           "81 01 06 02 18 17 0E 01 0E 05 0F 0C 07 05 FF"},
          // [D80] p. 31, RelativePosition: pan 0010 to the right, tilt 0.
          {"relative, pan 0010", 1, execute(78, position(0x0010, 0)),
           "81 01 06 03 18 17 00 00 01 00 00 00 00 00 FF"},
          // [D80] p. 31, RelativePosition: pan and tilt FFFF, one step left
          // and down.
          {"relative, FFFF FFFF", 1, execute(78, position(0xFFFF, 0xFFFF)),
           "81 01 06 03 18 17 0F 0F 0F 0F 0F 0F 0F 0F FF"},
          // [D80] p. 31, AbsolutePosition to camera 7 (header 87).
          {"absolute, camera 7", 7, execute(77, position(0x0100, 0x0020)),
           "87 01 06 02 18 17 00 01 00 00 00 00 02 00 FF"},
      });
}

TEST(ViscaDirectSample, LensDirectAndVariable) {
  checkGoldenFrames(
      kModel,
      {
          // [DVDO] CAM_Zoom Direct; [D80] p. 41: 0000 is the wide end.
          {"zoom direct, wide end", 1, execute(75, 0), "81 01 04 47 00 00 00 00 FF"},
          // [D80] p. 41: 4000 is the optical tele end.
          {"zoom direct, optical tele end", 1, execute(75, 0x4000), "81 01 04 47 04 00 00 00 FF"},
          // [D80] p. 41: 7AC0 is the digital tele end.
          {"zoom direct, digital tele end", 1, execute(75, 0x7AC0), "81 01 04 47 07 0A 0C 00 FF"},
          // [DVDO] CAM_Focus Direct; [D80] p. 41: 1000 far end, C000 near end.
          {"focus direct, far end", 1, execute(76, 0x1000), "81 01 04 48 01 00 00 00 FF"},
          {"focus direct, near end", 1, execute(76, 0xC000), "81 01 04 48 0C 00 00 00 FF"},
          {"focus direct, camera 3", 3, execute(76, 0x1234), "83 01 04 48 01 02 03 04 FF"},
          // [DVDO] CAM_Zoom Tele (Variable) 2p, Wide (Variable) 3p, Stop.
          {"tele variable, p 7", 1, execute(21, 100), "81 01 04 07 27 FF"},
          {"wide variable, p 3", 1, execute(21, -50), "81 01 04 07 33 FF"},
          {"zoom stop", 1, execute(21, 0), "81 01 04 07 00 FF"},
          // [DVDO] CAM_Focus Far, Near (Standard), Stop, Auto, Manual Focus.
          {"focus far", 1, execute(19, 100), "81 01 04 08 02 FF"},
          {"focus near", 1, execute(19, -100), "81 01 04 08 03 FF"},
          {"focus stop", 1, execute(19, 0), "81 01 04 08 00 FF"},
          {"auto focus", 1, execute(33), "81 01 04 38 02 FF"},
          {"manual focus", 1, execute(34), "81 01 04 38 03 FF"},
          {"not served: iris", 1, execute(20, 100), ""},
      });
}

TEST(ViscaDirectSample, MemoryPowerAndExposure) {
  checkGoldenFrames(kModel,
                    {
                        // [D80] p. 31, CAM_Memory Recall, Set, Reset, memory numbers 0 to 5.
                        {"recall memory 0", 1, execute(102, 1), "81 01 04 3F 02 00 FF"},
                        {"recall memory 5", 1, execute(102, 6), "81 01 04 3F 02 05 FF"},
                        {"set memory 5", 1, execute(103, 6), "81 01 04 3F 01 05 FF"},
                        {"reset memory 2", 1, execute(65, 3), "81 01 04 3F 00 02 FF"},
                        // [DVDO] CAM_Power On, Off.
                        {"power on", 1, execute(38), "81 01 04 00 02 FF"},
                        {"power off", 1, execute(39), "81 01 04 00 03 FF"},
                        // [AVER] p. 37, CAM_ExpComp Up, Down, Reset.
                        {"exposure compensation up", 1, execute(28, 100), "81 01 04 0E 02 FF"},
                        {"exposure compensation down", 1, execute(28, -1), "81 01 04 0E 03 FF"},
                        {"exposure compensation reset", 1, execute(28, 0), "81 01 04 0E 00 FF"},
                        // [DVDO] CAM_RGain Up, Down, Reset; CAM_BGain Up, Down, Reset.
                        {"red gain up", 1, execute(29, 10), "81 01 04 03 02 FF"},
                        {"red gain down", 1, execute(29, -10), "81 01 04 03 03 FF"},
                        {"red gain reset", 1, execute(29, 0), "81 01 04 03 00 FF"},
                        {"blue gain up", 1, execute(30, 100), "81 01 04 04 02 FF"},
                        {"blue gain down", 1, execute(30, -100), "81 01 04 04 03 FF"},
                        {"blue gain reset", 1, execute(30, 0), "81 01 04 04 00 FF"},
                        {"red gain up, camera 7", 7, execute(29, 1), "87 01 04 03 02 FF"},
                        {"not served: auxiliary", 1, execute(66, 1), ""},
                    });
}

TEST(ViscaDirectSample, PanelButtons) {
  checkGoldenFrames(
      kModel,
      {
          // [D80] p. 31, Pan-tiltDrive Up and Stop, Reset.
          {"up, VV 0C WW 0A", 1, press("Tilt up"), "81 01 06 01 0C 0A 03 01 FF"},
          {"stop", 1, release("Tilt up"), "81 01 06 01 01 01 03 03 FF"},
          {"pan-tilt reset", 1, press("Pan-tilt reset"), "81 01 06 05 FF"},
          // [DVDO] CAM_Zoom Direct, CAM_Focus Direct, by number button.
          {"zoom direct 4000", 1, press("Zoom position", "16384"), "81 01 04 47 04 00 00 00 FF"},
          {"focus direct C000", 1, press("Focus position", "49152"), "81 01 04 48 0C 00 00 00 FF"},
          // [D80] p. 31, CAM_Memory Recall memory 4.
          {"recall memory 4", 1, press("Recall preset", "5"), "81 01 04 3F 02 04 FF"},
          // [DVDO] CAM_WB Auto, Indoor, Outdoor, OnePush, Manual.
          {"WB auto", 1, press("Auto WB"), "81 01 04 35 00 FF"},
          {"WB indoor", 1, press("Indoor WB"), "81 01 04 35 01 FF"},
          {"WB outdoor", 1, press("Outdoor WB"), "81 01 04 35 02 FF"},
          {"WB one push", 1, press("One-push WB"), "81 01 04 35 03 FF"},
          {"WB manual", 1, press("Manual WB"), "81 01 04 35 05 FF"},
          // [BZB] p. 24, CAM_WB One Push Trigger.
          {"one push trigger", 1, press("WB trigger"), "81 01 04 10 05 FF"},
          // [DVDO] CAM_RGain and CAM_BGain Up, Down.
          {"red gain up", 1, press("R gain +"), "81 01 04 03 02 FF"},
          {"red gain down", 1, press("R gain -"), "81 01 04 03 03 FF"},
          {"blue gain up", 1, press("B gain +"), "81 01 04 04 02 FF"},
          {"blue gain down", 1, press("B gain -"), "81 01 04 04 03 FF"},
          // [DVDO] CAM_AE Full Auto, Manual, Shutter priority, Iris
          // priority, Bright.
          {"AE full auto", 1, press("Full auto AE"), "81 01 04 39 00 FF"},
          {"AE manual", 1, press("Manual AE"), "81 01 04 39 03 FF"},
          {"AE shutter priority", 1, press("Shutter priority"), "81 01 04 39 0A FF"},
          {"AE iris priority", 1, press("Iris priority"), "81 01 04 39 0B FF"},
          {"AE bright", 1, press("Bright"), "81 01 04 39 0D FF"},
          // [AVER] p. 37, CAM_ExpComp Up, Down; CAM_BackLight On, Off.
          {"exposure compensation up", 1, press("Exp comp +"), "81 01 04 0E 02 FF"},
          {"exposure compensation down", 1, press("Exp comp -"), "81 01 04 0E 03 FF"},
          {"back light on", 1, press("Back light"), "81 01 04 33 02 FF"},
          {"back light off", 1, release("Back light"), "81 01 04 33 03 FF"},
          {"AE manual, camera 7", 7, press("Manual AE"), "87 01 04 39 03 FF"},
      });
}

}  // namespace
