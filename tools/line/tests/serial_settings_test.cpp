// Serial settings as descriptors and --baud/--framing give them, the
// settings a line uses when both are given, and their termios form.
#include "line/serial_settings.h"

#include <gtest/gtest.h>

namespace kxline {
namespace {

TEST(SerialSettingsText, ReadsTheFormsDescriptorsUse) {
  struct Case {
    const char* text;
    bool ok;
    SerialSettings expected;
  } cases[] = {
      {"9600,8N1", true, {9600, 8, 'N', 1}},
      {"9600 8n1", true, {9600, 8, 'N', 1}},
      {"19200,E,8,1", true, {19200, 8, 'E', 1}},
      {"4800,7,O,2", true, {4800, 7, 'O', 2}},
      {"2400", true, {2400, 8, 'N', 1}},
      {"115200,5E2", true, {115200, 5, 'E', 2}},
      {"", false, {}},
      {"fast", false, {}},
      {"9601,8N1", false, {}},  // no termios speed
      {"9600,9N1", false, {}},
      {"9600,8X1", false, {}},
      {"9600,8N3", false, {}},
      {"9600,8N1,extra", false, {}},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<SerialSettings> s = parseSerialSettings(c.text, &error);
    EXPECT_EQ(s.has_value(), c.ok) << c.text;
    if (c.ok && s) {
      EXPECT_TRUE(*s == c.expected) << c.text << " gave " << describeSerial(*s);
    }
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

TEST(SerialSettingsText, MakesRawTermiosWithTheFraming) {
  struct Case {
    SerialSettings settings;
    speed_t speed;
    tcflag_t size;
    bool parity, odd, twoStops;
  } cases[] = {
      {{9600, 8, 'N', 1}, B9600, CS8, false, false, false},
      {{19200, 7, 'E', 2}, B19200, CS7, true, false, true},
      {{1200, 5, 'O', 1}, B1200, CS5, true, true, false},
  };
  for (const Case& c : cases) {
    termios t{};
    t.c_cflag = CRTSCTS | CSTOPB | PARODD;  // leftovers that must go
    t.c_lflag = ECHO | ICANON;
    ASSERT_TRUE(makeTermios(c.settings, &t));
    std::string what = describeSerial(c.settings);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << what;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << what;
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << what;
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << what;
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << what;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << what;
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << what;
    EXPECT_NE(t.c_cflag & CLOCAL, 0u) << what;
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u) << what;
  }
  termios t{};
  EXPECT_FALSE(makeTermios({12345, 8, 'N', 1}, &t));
}

TEST(SerialSettingsText, TheCommandLineWinsOverTheDescriptor) {
  struct Case {
    const char* interfaceSettings;
    SerialOverride override;
    SerialSettings expected;
    bool warned;
  } cases[] = {
      {"19200,7E2", {}, {19200, 7, 'E', 2}, false},
      {"19200,7E2", {4800, std::string("8N1")}, {4800, 8, 'N', 1}, false},
      {"19200,7E2", {2400, std::nullopt}, {2400, 7, 'E', 2}, false},
      {"nonsense", {}, {9600, 8, 'N', 1}, true},
      {"", {}, {9600, 8, 'N', 1}, true},
      {"", {1200, std::string("7O1")}, {1200, 7, 'O', 1}, false},
  };
  for (const Case& c : cases) {
    std::string warning;
    SerialSettings s = effectiveSerialSettings(c.interfaceSettings, c.override, &warning);
    EXPECT_TRUE(s == c.expected) << c.interfaceSettings << " gave " << describeSerial(s);
    EXPECT_EQ(!warning.empty(), c.warned) << c.interfaceSettings << ": " << warning;
  }
}

// --baud and --framing are checked once, where the command line is read.
TEST(SerialSettingsText, CommandLineOverridesAreCheckedBeforeUse) {
  struct Case {
    std::optional<int> baud;
    const char* framing;
    const char* error;  // a piece of the message; null when taken
  } cases[] = {
      {std::nullopt, "", nullptr}, {19200, "7E2", nullptr},    {1234, "", "--baud 1234"},
      {-1, "", "--baud -1"},       {9600, "9N1", "--framing"}, {std::nullopt, "8X1", "--framing"},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<SerialOverride> got = makeSerialOverride(c.baud, c.framing, &error);
    if (!c.error) {
      ASSERT_TRUE(got) << c.framing << ": " << error;
      EXPECT_EQ(got->baud, c.baud);
      EXPECT_EQ(got->framing.value_or(""), c.framing);
    } else {
      EXPECT_FALSE(got) << c.framing;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace kxline
