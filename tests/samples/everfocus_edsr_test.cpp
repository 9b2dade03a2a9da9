// Golden frames of the EverFocus EDSR sample. Expected bytes come from the
// EDSR-400/EDSR-600 instruction manual (V1.05, 2004/3/25), Appendix C
// (the serial interface): the length byte 85, the receiver ID
// in two 7-bit bytes ("2-3. Receiver ID"), opcode 4B and the remote key
// codes ("2-4. Opcode Byte & Data bytes"), and the checksum, the sum of
// all previous bytes masked with 7F ("2-5. Checksum Byte"). The first
// three rows are the manual's own sample packets ("3. Remote Control
// Protocol", 1-1. Sample control code packets).
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "EverFocus EDSR";

TEST(EverFocusEdsrSample, TheManualsSamplePackets) {
  checkGoldenFrames(
      kModel,
      {
          {"Example1: REC key to ID 5", 5, press("Record"), "85 00 05 4B 08 5D"},
          {"Example2: PAUSE key to ID 4999 (27 07)", 4999, press("Pause"), "85 27 07 4B 0C 0A"},
          {"Example3: PLAY key to every recorder (broadcast 7F 7F)", 16383, press("Play"),
           "85 7F 7F 4B 0B 59"},
      });
}

// 2-3. Receiver ID: 127 is 00 7F, 128 is 01 00, 16382 is 7F 7E.
TEST(EverFocusEdsrSample, HostCodesAndReceiverIds) {
  checkGoldenFrames(kModel, {
                                {"MENU key", 5, execute(40), "85 00 05 4B 07 5C"},
                                {"ENTER key", 5, execute(42), "85 00 05 4B 2E 03"},
                                {"MENU key, ID 127", 127, execute(40), "85 00 7F 4B 07 56"},
                                {"MENU key, ID 128", 128, execute(40), "85 01 00 4B 07 58"},
                                {"MENU key, ID 16382", 16382, execute(40), "85 7F 7E 4B 07 54"},
                                {"MENU key without an address: ID 0", kNoAddress, execute(40),
                                 "85 00 00 4B 07 57"},
                                {"not served: stop", 5, execute(32), ""},
                                {"not served: select input", 5, execute(101, 1), ""},
                                {"no moves", 5, move(50, 0, 0), ""},
                            });
}

// 2-4-2. Remote keys (OPcode=0x4B): CH1 to CH4 00 to 03, CH5 and CH6 20
// and 21 (EDSR600), MODE 04, ZOOM 05, SEQ 06, MENU 07, REC 08, REV.PLAY
// 09, STOP 0A, PLAY 0B, PAUSE 0C, SEARCH 0D, COPY 0E, DISPLAY 0F, JOG< 1E,
// JOG> 1F, SELECT 2C, CALL 2D, ENTER 2E.
TEST(EverFocusEdsrSample, PanelKeys) {
  checkGoldenFrames(kModel, {
                                {"CH1", 1, press("Camera 1"), "85 00 01 4B 00 51"},
                                {"CH2", 1, press("Camera 2"), "85 00 01 4B 01 52"},
                                {"CH3", 1, press("Camera 3"), "85 00 01 4B 02 53"},
                                {"CH4", 1, press("Camera 4"), "85 00 01 4B 03 54"},
                                {"CH5", 1, press("Camera 5 (EDSR-600)"), "85 00 01 4B 20 71"},
                                {"CH6", 1, press("Camera 6 (EDSR-600)"), "85 00 01 4B 21 72"},
                                {"MODE", 1, press("Mode"), "85 00 01 4B 04 55"},
                                {"ZOOM", 1, press("Zoom"), "85 00 01 4B 05 56"},
                                {"SEQ", 1, press("Sequence"), "85 00 01 4B 06 57"},
                                {"DISPLAY", 1, press("Display"), "85 00 01 4B 0F 60"},
                                {"SELECT", 1, press("Select"), "85 00 01 4B 2C 7D"},
                                {"CALL", 1, press("Call"), "85 00 01 4B 2D 7E"},
                                {"REV.PLAY", 1, press("Reverse play"), "85 00 01 4B 09 5A"},
                                {"PLAY", 1, press("Play"), "85 00 01 4B 0B 5C"},
                                {"STOP", 1, press("Stop"), "85 00 01 4B 0A 5B"},
                                {"SEARCH", 1, press("Search"), "85 00 01 4B 0D 5E"},
                                {"COPY", 1, press("Copy"), "85 00 01 4B 0E 5F"},
                                {"JOG<", 1, press("Jog back"), "85 00 01 4B 1E 6F"},
                                {"JOG>", 1, press("Jog forward"), "85 00 01 4B 1F 70"},
                                {"MENU", 1, press("Menu"), "85 00 01 4B 07 58"},
                            });
}

}  // namespace
