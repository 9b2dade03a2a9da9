// The simple types requests carry, read by their XML Schema grammar: an
// xs:duration for a Timeout, an xs:float for a velocity or a speed. Each
// text strtod or a loose reading would take and the grammar does not is
// refused, not read as something near it.
#include <gtest/gtest.h>

#include "onvif/service/duration.h"
#include "onvif/xml/schema_types.h"

namespace kxd::onvif {
namespace {

TEST(Duration, ReadsXsDurationStrictly) {
  using std::chrono::milliseconds;
  const std::pair<const char*, std::optional<milliseconds>> cases[] = {
      {"PT10S", milliseconds(10000)},
      {"PT0.5S", milliseconds(500)},
      {"PT1M30S", milliseconds(90000)},
      {"P0DT0H0M5S", milliseconds(5000)},
      {"PT1H", milliseconds(3600000)},
      {"P2D", milliseconds(86400000)},  // cut to a day
      {"PT0S", milliseconds(0)},        // zero: the callers' "none given"
      {"PT0.000S", milliseconds(0)},
      // Not zero, so never read as zero however short.
      {"PT0.0001S", milliseconds(1)},
      {"PT0.0004S", milliseconds(1)},
      {"PT0.0015S", milliseconds(2)},
      {"P1DT", std::nullopt},  // nothing after T
      {"PT", std::nullopt},    // nothing at all
      {"P", std::nullopt},
      {"PT1H1H", std::nullopt},  // a unit twice
      {"PT1S1S", std::nullopt},
      {"PT1S1M", std::nullopt},  // out of order
      {"PT1M1H", std::nullopt},
      {"P1DT1D", std::nullopt},  // days after T
      {"P1H", std::nullopt},     // hours before T
      {"PTT1S", std::nullopt},
      {"P1Y", std::nullopt},  // years and months have no fixed length
      {"P1M", std::nullopt},
      {"PT1.5M", std::nullopt},  // only seconds have a fraction
      {"PT.S", std::nullopt},
      {"PT1", std::nullopt},
      {" PT1S", std::nullopt},
      {"PT1S ", std::nullopt},
      {"pt1s", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDuration(text), expected);
  }
}

TEST(XsFloat, ReadsFiniteXsFloatsOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"0.5", 0.5},
      {"-1", -1.0},
      {"+1", 1.0},
      {"1.", 1.0},
      {".5", 0.5},
      {"-.25", -0.25},
      {"1e-1", 0.1},
      {"2.5E+1", 25.0},
      {"0", 0.0},
      {"-0", -0.0},
      {"007", 7.0},
      {"0x1p-1", std::nullopt},
      {"0x10", std::nullopt},
      {" 0.5", std::nullopt},
      {"0.5 ", std::nullopt},
      {"\t1", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,5", std::nullopt},
      {"INF", std::nullopt},
      {"-INF", std::nullopt},
      {"NaN", std::nullopt},
      {"inf", std::nullopt},
      {"infinity", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1e999", std::nullopt},  // not finite
      {"++1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseFiniteXsFloat(text), expected);
  }
  // A text longer than any float is refused before strtod reads it.
  EXPECT_EQ(parseFiniteXsFloat("0." + std::string(100, '0') + "1"), std::nullopt);
}

}  // namespace
}  // namespace kxd::onvif
