// Golden frames of the Samsung SHR-3010 sample. Expected bytes come from the
// SHR-3010 user's manual, "Connection with RS-485": C. Data Format (Samsung
// Protocol: A0, sender address, target address, 0A for a recorder command,
// the key, FF FF FF, and the lower byte of FFFF minus the sum of bytes 2 to
// 8) and D. Code value by key. The sender is the controller, 00. The same
// checksum rule is worked through in the SCC-ZM395 camera data sheet
// ("5. Communication": pan left at speed 20 to camera 01, 00 01 01 00 01 20
// 00, sum 23, checksum DC).
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Samsung SHR-3010";

TEST(SamsungShrSample, KeysByHostCodeAndTarget) {
  checkGoldenFrames(kModel,
                    {
                        {"MENU to recorder 01", 1, execute(40), "A0 00 01 0A 01 FF FF FF F6"},
                        {"MENU to recorder 05", 5, execute(40), "A0 00 05 0A 01 FF FF FF F2"},
                        {"MENU to recorder FF", 255, execute(40), "A0 00 FF 0A 01 FF FF FF F8"},
                        {"MENU without an address: recorder 00", kNoAddress, execute(40),
                         "A0 00 00 0A 01 FF FF FF F7"},
                        {"not served: stop", 1, execute(32), ""},
                        {"no moves", 1, move(0, 50, 0), ""},
                    });
}

// D. Code value by key: MENU 01, SEARCH 02, SET/STILL 03, UP 04, DOWN 05,
// LEFT 06, RIGHT 07, PLAY 08, STOP 09, RECORD 0A, REC LOCK 0B.
TEST(SamsungShrSample, PanelKeys) {
  checkGoldenFrames(
      kModel, {
                  {"UP", 1, press("Up"), "A0 00 01 0A 04 FF FF FF F3"},
                  {"DOWN", 1, press("Down"), "A0 00 01 0A 05 FF FF FF F2"},
                  {"LEFT", 1, press("Left"), "A0 00 01 0A 06 FF FF FF F1"},
                  {"RIGHT", 1, press("Right"), "A0 00 01 0A 07 FF FF FF F0"},
                  {"SET/STILL", 1, press("Set/Still"), "A0 00 01 0A 03 FF FF FF F4"},
                  {"MENU", 1, press("Menu"), "A0 00 01 0A 01 FF FF FF F6"},
                  {"SEARCH", 1, press("Search"), "A0 00 01 0A 02 FF FF FF F5"},
                  {"RECORD", 1, press("Record"), "A0 00 01 0A 0A FF FF FF ED"},
                  {"REC LOCK", 1, press("Rec lock"), "A0 00 01 0A 0B FF FF FF EC"},
                  {"PLAY", 1, press("Play"), "A0 00 01 0A 08 FF FF FF EF"},
                  {"STOP", 1, press("Stop"), "A0 00 01 0A 09 FF FF FF EE"},
                  {"RECORD to recorder FF", 255, press("Record"), "A0 00 FF 0A 0A FF FF FF EF"},
              });
}

}  // namespace
