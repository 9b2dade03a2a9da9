// The table of command classes at each class's edges and beyond the tag
// byte, and the relations between codes and tags that the encoders and the
// tools build on: a parametrised code's template tag leads back to it, and
// a numbered command's fallback uses its own tag as the template.
#include "descriptor/command_classes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using kx::CommandClass;

struct ClassCase {
  std::int32_t code;
  CommandClass commandClass;
  bool sendsRecordFrames;
  bool templateTag;  // the code, taken as a tag, is a template tag
};

class CommandClasses : public ::testing::TestWithParam<ClassCase> {};

TEST_P(CommandClasses, ClassOfEachEdge) {
  const ClassCase& c = GetParam();
  EXPECT_EQ(kx::commandClassOf(c.code), c.commandClass) << c.code;
  EXPECT_EQ(kx::sendsRecordFrames(c.code), c.sendsRecordFrames) << c.code;
  EXPECT_EQ(kx::isTemplateTag(c.code), c.templateTag) << c.code;
}

INSTANTIATE_TEST_SUITE_P(Edges, CommandClasses,
                         ::testing::Values(ClassCase{INT_MIN, CommandClass::kNone, false, false},
                                           ClassCase{-1, CommandClass::kNone, false, false},
                                           ClassCase{2, CommandClass::kNone, false, false},
                                           ClassCase{3, CommandClass::kNumbered, true, false},
                                           ClassCase{15, CommandClass::kNone, false, false},
                                           ClassCase{16, CommandClass::kSpeed, true, false},
                                           ClassCase{31, CommandClass::kSpeed, true, false},
                                           ClassCase{32, CommandClass::kFixed, true, false},
                                           ClassCase{47, CommandClass::kFixed, true, false},
                                           ClassCase{48, CommandClass::kNone, false, false},
                                           ClassCase{63, CommandClass::kNone, false, false},
                                           ClassCase{64, CommandClass::kParametrised, false, false},
                                           ClassCase{79, CommandClass::kParametrised, false, false},
                                           ClassCase{80, CommandClass::kNone, false, false},
                                           ClassCase{95, CommandClass::kNone, false, false},
                                           ClassCase{96, CommandClass::kNone, false, true},
                                           ClassCase{100, CommandClass::kNone, false, true},
                                           ClassCase{101, CommandClass::kNumbered, true, true},
                                           ClassCase{104, CommandClass::kNumbered, true, true},
                                           ClassCase{105, CommandClass::kNone, false, true},
                                           ClassCase{111, CommandClass::kNone, false, true},
                                           ClassCase{112, CommandClass::kNone, false, false},
                                           ClassCase{255, CommandClass::kNone, false, false},
                                           ClassCase{INT_MAX, CommandClass::kNone, false, false}));

TEST(CommandClasses, EveryParametrisedCodeHasATemplateTagLeadingBack) {
  int codes = 0;
  for (std::int32_t code = 0; code <= 255; ++code) {
    if (kx::commandClassOf(code) != CommandClass::kParametrised) continue;
    ++codes;
    const std::int32_t tag = kx::templateTagOf(code);
    EXPECT_TRUE(tag >= 0 && tag <= 255) << code;
    EXPECT_TRUE(kx::isTemplateTag(tag)) << code;
    EXPECT_EQ(kx::parametrisedCodeOfTemplate(tag), code);
  }
  // The plans keep one entry per parametrised code.
  EXPECT_EQ(codes, kx::kParametrisedCodes);
}

TEST(CommandClasses, NumberedButtonsGoOnAsTheParametrisedCodeTheyAreTemplateOf) {
  for (std::int32_t code = -1; code <= 255; ++code) {
    const std::int32_t after = kx::parametrisedAfterRecords(code);
    if (after < 0) continue;
    EXPECT_EQ(kx::commandClassOf(code), CommandClass::kNumbered) << code;
    EXPECT_EQ(kx::commandClassOf(after), CommandClass::kParametrised) << code;
    EXPECT_EQ(kx::templateTagOf(after), code) << code;
  }
  // Command 3 is numbered but has no fallback.
  EXPECT_EQ(kx::parametrisedAfterRecords(kx::kNumberedCommandTag), -1);
  EXPECT_EQ(kx::parametrisedAfterRecords(102), 70);
}

}  // namespace
