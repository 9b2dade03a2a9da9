// Golden frames of the Pelco-P dome sample with the extended commands.
// Expected bytes come from Pelco manual C466M-E (6/99), 5.3 "Pelco P type
// RS-422 control": the frame (A0, address, words 3 to 6, AF, XOR of the
// seven bytes before it) and the table 5.3.4 "Extended Commands", page 24,
// whose "Word 3" to "Word 6" are data 1 to data 4. Camera 1 is address byte
// 00; the XORs are worked by hand.
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Pelco-P (extended)";

TEST(PelcoPExtendedSample, ExtendedCommandsByHostCode) {
  checkGoldenFrames(
      kModel, {
                  // 5.3.4, p. 24: "180 Flip preset 00 07 00 21".
                  {"flip", 1, execute(44), "A0 00 00 07 00 21 AF 29"},
                  // 5.3.4, p. 24: "Zero pan position 00 07 00 22".
                  {"zero pan", 1, execute(45), "A0 00 00 07 00 22 AF 2A"},
                  // 5.3.4, p. 24: "Run Pattern 00 23 00 00".
                  {"run pattern", 1, execute(46), "A0 00 00 23 00 00 AF 2C"},
                  // 5.3.4, p. 24: "Remote Reset 00 0F 00 00".
                  {"remote reset", 1, execute(47), "A0 00 00 0F 00 00 AF 00"},
                  // 5.3.4, p. 24: "Zoom Lens speed 00 25 00 00 to 03".
                  {"zoom lens speed 0", 1, execute(26, 0), "A0 00 00 25 00 00 AF 2A"},
                  {"zoom lens speed 3", 1, execute(26, 3), "A0 00 00 25 00 03 AF 29"},
                  {"zoom lens speed past 3: 3", 1, execute(26, 127), "A0 00 00 25 00 03 AF 29"},
                  // 5.3.4, p. 24: "Focus Lens speed 00 27 00 00 to 03".
                  {"focus lens speed 1", 1, execute(27, 1), "A0 00 00 27 00 01 AF 29"},
                  {"no negative focus lens speed", 1, execute(27, -100), ""},
                  // 5.3.4, p. 24: set, clear, go to preset XX 01 to 20; set and
                  // clear aux XX 01 to 08.
                  {"go to preset 20h", 1, execute(102, 32), "A0 00 00 07 00 20 AF 28"},
                  {"set preset 1", 1, execute(103, 1), "A0 00 00 03 00 01 AF 0D"},
                  {"clear preset 20h", 1, execute(65, 32), "A0 00 00 05 00 20 AF 2A"},
                  {"set aux 1", 1, execute(66, 1), "A0 00 00 09 00 01 AF 07"},
                  {"clear aux 8", 1, execute(67, 8), "A0 00 00 0B 00 08 AF 0C"},
                  // Camera 2 is address byte 01, camera 32 byte 1F (5.3.1: ADD 0 to 1F).
                  {"flip, camera 2", 2, execute(44), "A0 01 00 07 00 21 AF 28"},
                  {"run pattern, camera 32", 32, execute(46), "A0 1F 00 23 00 00 AF 33"},
                  {"not served: camera 0", 0, execute(44), ""},
              });
}

TEST(PelcoPExtendedSample, StandardCommandsStayThoseOfPelcoP) {
  checkGoldenFrames(kModel,
                    {
                        // 5.3: pan left (data 2 bit 2) at top speed 3F in data 3, and stop.
                        {"pan left, speed 3F", 1, move(-100, 0, 0), "A0 00 00 04 3F 00 AF 34"},
                        {"stop", 1, move(0, 0, 0), "A0 00 00 00 00 00 AF 0F"},
                    });
}

TEST(PelcoPExtendedSample, PanelButtons) {
  checkGoldenFrames(
      kModel, {
                  // 5.3.4, p. 24: "Pat. Start Point 00 1F 00 00", "Pat. Stop Point
                  // 00 21 00 00", "Run Pattern 00 23 00 00".
                  {"pattern start", 1, press("Pattern start"), "A0 00 00 1F 00 00 AF 10"},
                  {"pattern stop", 1, press("Pattern stop"), "A0 00 00 21 00 00 AF 2E"},
                  {"run pattern", 1, press("Run pattern"), "A0 00 00 23 00 00 AF 2C"},
                  // 5.3.4, p. 24: zoom and focus lens speeds.
                  {"zoom lens speed 2", 1, press("Zoom speed 2"), "A0 00 00 25 00 02 AF 28"},
                  {"focus lens speed 3", 1, press("Focus speed 3"), "A0 00 00 27 00 03 AF 2B"},
                  // 5.3.4, p. 24: flip, zero pan, remote reset.
                  {"flip", 1, press("Flip"), "A0 00 00 07 00 21 AF 29"},
                  {"zero pan", 1, press("Zero pan"), "A0 00 00 07 00 22 AF 2A"},
                  {"remote reset", 1, press("Remote reset"), "A0 00 00 0F 00 00 AF 00"},
              });
}

}  // namespace
