// Golden frames of the Pelco-D dome sample with the extended commands.
// Expected bytes come from Pelco manual C466M-E (6/99): the Pelco-D frame
// (FF, address, command 1, command 2, data 1, data 2, sum of bytes 1 to 5
// modulo 256) and the table 5.1.2 "Extended Commands", page 20, whose
// "Byte 1" to "Byte 4" are command 1 to data 2; zero pan and the focus lens
// speed, which that table leaves out, from the tables 5.2.4 (page 22) and
// 5.3.4 (page 24) of the same manual, which number them alike. The sums are
// worked by hand for each address.
#include <gtest/gtest.h>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Pelco-D (extended)";

TEST(PelcoDExtendedSample, ExtendedCommandsByHostCode) {
  checkGoldenFrames(
      kModel, {
                  // 5.1.2, p. 20: "FLIP preset 00 07 00 21".
                  {"flip", 1, execute(44), "FF 01 00 07 00 21 29"},
                  // 5.2.4, p. 22: "Zero pan position 00 07 00 22".
                  {"zero pan", 1, execute(45), "FF 01 00 07 00 22 2A"},
                  // 5.1.2, p. 20: "Run Pattern 00 23 00 00".
                  {"run pattern", 1, execute(46), "FF 01 00 23 00 00 24"},
                  // 5.1.2, p. 20: "Remote Reset 00 0F 00 00".
                  {"remote reset", 1, execute(47), "FF 01 00 0F 00 00 10"},
                  // 5.1.2, p. 20: "Lens Speed 00 25 00 00 to 03" (zoom lens speed
                  // in 5.3.4, p. 24).
                  {"zoom lens speed 0", 1, execute(26, 0), "FF 01 00 25 00 00 26"},
                  {"zoom lens speed 3", 1, execute(26, 3), "FF 01 00 25 00 03 29"},
                  {"zoom lens speed past 3: 3", 1, execute(26, 100), "FF 01 00 25 00 03 29"},
                  {"no negative zoom lens speed", 1, execute(26, -1), ""},
                  // 5.3.4, p. 24: "Focus Lens speed 00 27 00 00 to 03".
                  {"focus lens speed 2", 1, execute(27, 2), "FF 01 00 27 00 02 2A"},
                  {"focus lens speed 0, address 2", 2, execute(27, 0), "FF 02 00 27 00 00 29"},
                  // 5.1.2, p. 20: "Program zone XX starting point 00 11 00 01 to 08".
                  {"zone 1 start", 1, execute(79, 1), "FF 01 00 11 00 01 13"},
                  {"zone 8 start", 1, execute(79, 8), "FF 01 00 11 00 08 1A"},
                  // 5.1.2, p. 20: "Program zone XX ending point 00 13 00 01 to 08".
                  {"zone 1 end", 1, execute(79, 256 + 1), "FF 01 00 13 00 01 15"},
                  {"zone 8 end", 1, execute(79, 256 + 8), "FF 01 00 13 00 08 1C"},
                  // 5.1.2, p. 20: set, clear, go to preset XX 01 to 20; set and
                  // clear aux XX 01 to 08.
                  {"go to preset 1", 1, execute(102, 1), "FF 01 00 07 00 01 09"},
                  {"go to preset 20h", 1, execute(102, 32), "FF 01 00 07 00 20 28"},
                  {"set preset 20h", 1, execute(103, 32), "FF 01 00 03 00 20 24"},
                  {"clear preset 14h", 1, execute(65, 20), "FF 01 00 05 00 14 1A"},
                  {"set aux 8", 1, execute(66, 8), "FF 01 00 09 00 08 12"},
                  {"clear aux 1", 1, execute(67, 1), "FF 01 00 0B 00 01 0D"},
                  {"flip, address 255", 255, execute(44), "FF FF 00 07 00 21 27"},
                  {"run pattern, address 255", 255, execute(46), "FF FF 00 23 00 00 22"},
                  {"not served: power", 1, execute(38), ""},
              });
}

TEST(PelcoDExtendedSample, StandardCommandsStayThoseOfPelcoD) {
  checkGoldenFrames(kModel, {
                                // The standard command set: pan left at top speed 3F, and stop.
                                {"pan left, speed 3F", 1, move(-100, 0, 0), "FF 01 00 04 3F 00 44"},
                                {"stop", 1, move(0, 0, 0), "FF 01 00 00 00 00 01"},
                                {"stop by host code", 1, execute(32), "FF 01 00 00 00 00 01"},
                            });
}

TEST(PelcoDExtendedSample, PanelButtons) {
  checkGoldenFrames(kModel,
                    {
                        // 5.1.2, p. 20: "Clear screen 00 17 00 00".
                        {"clear screen", 1, press("Clear screen"), "FF 01 00 17 00 00 18"},
                        // 5.1.2, p. 20: "Pattern Start Point 00 1F 00 00", "Pattern Stop
                        // Point 00 21 00 00", "Run Pattern 00 23 00 00".
                        {"pattern start", 1, press("Pattern start"), "FF 01 00 1F 00 00 20"},
                        {"pattern stop", 1, press("Pattern stop"), "FF 01 00 21 00 00 22"},
                        {"run pattern", 1, press("Run pattern"), "FF 01 00 23 00 00 24"},
                        // 5.1.2, p. 20: "Zone Scan On 00 1B 00 00", "Zone Scan Off 00 1D".
                        {"zone scan on", 1, press("Zone scan on"), "FF 01 00 1B 00 00 1C"},
                        {"zone scan off", 1, press("Zone scan off"), "FF 01 00 1D 00 00 1E"},
                        // 5.1.2, p. 20: zone starting and ending point, by number button.
                        {"zone 2 start", 1, press("Zone start/end", "2"), "FF 01 00 11 00 02 14"},
                        {"zone 2 end", 1, press("Zone start/end", "258"), "FF 01 00 13 00 02 16"},
                        // 5.1.2, p. 20 and 5.3.4, p. 24: zoom and focus lens speeds.
                        {"zoom lens speed 2", 1, press("Zoom speed 2"), "FF 01 00 25 00 02 28"},
                        {"focus lens speed 3", 1, press("Focus speed 3"), "FF 01 00 27 00 03 2B"},
                        // 5.1.2, p. 20: FLIP preset, Remote Reset; 5.2.4, p. 22: zero pan.
                        {"flip", 1, press("Flip"), "FF 01 00 07 00 21 29"},
                        {"zero pan", 1, press("Zero pan"), "FF 01 00 07 00 22 2A"},
                        {"remote reset", 1, press("Remote reset"), "FF 01 00 0F 00 00 10"},
                        {"go to preset 12", 1, press("Go to preset", "12"), "FF 01 00 07 00 0C 14"},
                    });
}

}  // namespace
