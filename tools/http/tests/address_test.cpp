// Loopback by address, not by spelling: every way of writing 127.0.0.0/8
// or ::1 is loopback, and nothing else is.
#include "http/address.h"

#include <gtest/gtest.h>

namespace kxd::http::testing {
namespace {

TEST(Address, LoopbackHoweverWritten) {
  struct Case {
    const char* text;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.1", true},
      {"0x7f000001", true},
      {"0177.0.0.1", true},
      {"2130706433", true},
      {"127.255.255.254", true},
      {"127.0.1", true},
      {"::1", true},
      {"[::1]", true},
      {"0:0:0:0:0:0:0:1", true},
      {"::ffff:127.0.0.1", true},
      {"localhost", true},
      {"LocalHost", true},
      {"128.0.0.1", false},
      {"0.0.0.0", false},
      {"::", false},
      {"192.0.2.7", false},
      {"10.127.0.1", false},
      {"::2", false},
      {"::ffff:192.0.2.7", false},
      {"", false},
      {"127.0.0.1 ", false},
      {"not an address.invalid", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isLoopback(c.text), c.loopback) << '"' << c.text << '"';
}

TEST(Address, CanonicalTextOfNumericAddresses) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: not a numeric address
  } cases[] = {
      {"127.1", "127.0.0.1"}, {"0x7f000001", "127.0.0.1"}, {"0", "0.0.0.0"},
      {"[::1]", "::1"},       {"0:0::1", "::1"},           {"192.0.2.7", "192.0.2.7"},
      {"localhost", nullptr}, {"127.0.0.1x", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = canonicalAddress(c.text);
    if (c.canonical)
      EXPECT_EQ(got, std::optional<std::string>(c.canonical)) << c.text;
    else
      EXPECT_FALSE(got) << c.text;
  }
  EXPECT_TRUE(isAnyAddress("0"));
  EXPECT_TRUE(isAnyAddress("::"));
  EXPECT_FALSE(isAnyAddress("127.0.0.1"));
}

}  // namespace
}  // namespace kxd::http::testing
