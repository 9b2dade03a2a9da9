// Golden frames of the generic multiplexer sample, whose command set is
// invented for it and documented in docs/host-guide.md ("The generic video
// multiplexer"): seven ASCII bytes "@", two address digits, a command
// letter, two argument digits, CR.
#include <gtest/gtest.h>

#include <string>

#include "golden.h"

using namespace kxtest;

namespace {

const char* const kModel = "Generic video multiplexer";

TEST(MultiplexerSample, InputSelection) {
  checkGoldenFrames(
      kModel,
      {
          {"@01C01", 1, execute(101, 1), "40 30 31 43 30 31 0D"},
          {"@01C09", 1, execute(101, 9), "40 30 31 43 30 39 0D"},
          {"@01C10", 1, execute(101, 10), "40 30 31 43 31 30 0D"},
          {"@01C16", 1, execute(101, 16), "40 30 31 43 31 36 0D"},
          {"@01C00 blanks", 1, execute(101, 0), "40 30 31 43 30 30 0D"},
          {"@01C17 past the records", 1, execute(101, 17), "40 30 31 43 31 37 0D"},
          {"@01C99", 1, execute(101, 99), "40 30 31 43 39 39 0D"},
          {"@01C42 by the template", 1, execute(69, 42), "40 30 31 43 34 32 0D"},
          {"@12C05", 12, execute(101, 5), "40 31 32 43 30 35 0D"},
          {"@99C99", 99, execute(101, 99), "40 39 39 43 39 39 0D"},
          {"@00C07 every unit", 0, execute(101, 7), "40 30 30 43 30 37 0D"},
          {"@00C07 without an address", kNoAddress, execute(101, 7), "40 30 30 43 30 37 0D"},
          {"nothing to move", 1, move(0, 0, 0), ""},
          {"nothing to move", 1, move(10, 0, 0), ""},
          {"no presets", 1, execute(102, 1), ""},
      });
}

TEST(MultiplexerSample, PanelButtons) {
  checkGoldenFrames(kModel, {
                                {"@01C01", 1, press("Input 1"), "40 30 31 43 30 31 0D"},
                                {"@01C16", 1, press("Input 16"), "40 30 31 43 31 36 0D"},
                                {"@01C00", 1, press("Blank"), "40 30 31 43 30 30 0D"},
                                {"@01C57", 1, press("Input number", "57"), "40 30 31 43 35 37 0D"},
                                {"@01L01", 1, press("Full screen"), "40 30 31 4C 30 31 0D"},
                                {"@01L04", 1, press("4 panes"), "40 30 31 4C 30 34 0D"},
                                {"@01L09", 1, press("9 panes"), "40 30 31 4C 30 39 0D"},
                                {"@01L16", 1, press("16 panes"), "40 30 31 4C 31 36 0D"},
                                {"@01S01", 1, press("Sequence on"), "40 30 31 53 30 31 0D"},
                                {"@01S00", 1, press("Sequence off"), "40 30 31 53 30 30 0D"},
                                {"@01F01", 1, press("Freeze"), "40 30 31 46 30 31 0D"},
                                {"@01F00", 1, press("Live"), "40 30 31 46 30 30 0D"},
                                {"@37L09", 37, press("9 panes"), "40 33 37 4C 30 39 0D"},
                            });
}

}  // namespace
