// Each shipped model's address range: the first and last address of the
// range reach the device, the address just outside either end makes the
// instance refuse to send (its high bits would reach another device), and a
// good address set afterwards sends again.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kxdll/kxdll.h"
#include "sample_device.h"

using namespace kxtest;

namespace {

struct RangeCase {
  const char* model;
  int first, last;
  int code, argument;  // a command the model serves
  bool moves;          // whether kxdll_movePtz sends for it
};

class SampleAddressRange : public ::testing::TestWithParam<RangeCase> {};

int sends(DriverInstance* i, const RangeCase& c) {
  int sent = kxdll_execute(i, c.code, c.argument) == 0;
  if (c.moves) sent += kxdll_movePtz(i, 50, 0, 0) == 0;
  return sent;
}

TEST_P(SampleAddressRange, OutsideTheRangeNothingIsSent) {
  const RangeCase& c = GetParam();
  const int all = c.moves ? 2 : 1;
  SampleDevice device(c.model, c.first);
  DriverInstance* i = device.instance();
  ASSERT_NE(i, nullptr) << c.model;
  EXPECT_EQ(sends(i, c), all) << c.model << " at its first address";
  for (int outside : {c.first - 1, c.last + 1, 999, -1, INT_MIN, INT_MAX}) {
    if (outside >= c.first && outside <= c.last) continue;
    const std::string text = std::to_string(outside);
    EXPECT_EQ(kxdll_handleEvent(i, "address", text.c_str()), 0) << c.model << " " << outside;
    recorder().clear();
    EXPECT_EQ(sends(i, c), 0) << c.model << " at address " << outside;
    EXPECT_TRUE(recorder().frames.empty()) << c.model << " at address " << outside;
    const std::string last = std::to_string(c.last);
    kxdll_handleEvent(i, "address", last.c_str());
    EXPECT_EQ(sends(i, c), all) << c.model << " back at its last address";
  }
  SampleDevice refused(c.model, c.last + 1);
  EXPECT_EQ(sends(refused.instance(), c), 0) << c.model << " created at " << c.last + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, SampleAddressRange,
    ::testing::Values(RangeCase{"Pelco-D", 0, 255, 32, 0, true},
                      RangeCase{"Pelco-D (basic)", 0, 255, 32, 0, true},
                      RangeCase{"Pelco-P", 1, 256, 32, 0, true},
                      RangeCase{"VISCA", 0, 7, 32, 0, true},
                      RangeCase{"Pelco-D (extended)", 0, 255, 44, 0, true},
                      RangeCase{"Pelco-P (extended)", 1, 256, 44, 0, true},
                      RangeCase{"VISCA (direct positioning)", 0, 7, 77, 0, true},
                      RangeCase{"Generic video multiplexer", 0, 99, 101, 1, false},
                      RangeCase{"Samsung-T", 0, 255, 32, 0, true},
                      RangeCase{"Samsung SHR-3010", 0, 255, 40, 0, false},
                      RangeCase{"EverFocus EDSR", 0, 16383, 40, 0, false}));

}  // namespace
