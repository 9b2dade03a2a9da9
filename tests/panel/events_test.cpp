// Panel events: button presses and releases become command 104, radio
// groups are kept exclusive through the host's element callback, "ind-" ids
// run parametrised commands, "address" changes the device address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kxdll/kxdll.h"
#include "panel/radio_groups.h"
#include "panel_support.h"
#include "platform/memory.h"

using namespace kxtest;

namespace {

// Ten button command records, frames B0 to B9 (command numbers 0 to 9).
Bytes tenButtons() {
  Bytes d;
  for (int i = 0; i < 10; ++i) {
    // Each frame is one byte that reveals its record: B3 in the results means that button record 3
    // was sent.
    Bytes r = rec(104, Bytes{static_cast<std::uint8_t>(0xB0 + i)});
    d.insert(d.end(), r.begin(), r.end());
  }
  return d;
}

// The recorder is shared by all tests, so it is emptied before and after each one; otherwise
// frames or element values left by one test would show up in the next.
class Events : public ::testing::Test {
 protected:
  void SetUp() override { recorder().clear(); }
  void TearDown() override { recorder().clear(); }
};

// One event and its outcome: the frames sent, as hex text in sending order, and the return code.
// The value is a plain pointer so that a row can pass null.
struct ButtonCase {
  const char* id;
  const char* value;
  std::vector<std::string> frames;
  int result;
};

TEST_F(Events, ButtonIds) {
  // 5001 digits, more than any built-in integer holds. The strings are named variables because the
  // rows keep only their c_str() pointers, which would dangle if taken from temporaries.
  const std::string huge = "1" + std::string(5000, '0');
  const std::string hugeRun = huge + ":2";
  // For an id first:count a press sends record first, and a release sends the last of the run,
  // first + count - 1: 3:2 sends B3, then B4. With a count of 0 or 1 a release sends nothing and
  // still returns 0. Only the exact text "release" is a release; other values count as a press.
  // 9:2 fails on release because record 10 does not exist.
  const ButtonCase cases[] = {
      {"3:1", "", {"B3"}, 0},
      {"3:1", "release", {}, 0},
      {"3:2", "1", {"B3"}, 0},
      {"3:2", "release", {"B4"}, 0},
      {"5", "", {"B5"}, 0},
      {"5", "release", {}, 0},
      {"5:", "release", {}, 0},
      {"3:2", "0", {"B3"}, 0},
      {"3:2", "press", {"B3"}, 0},
      {"3:2", "Release", {"B3"}, 0},
      {"3:2", "release ", {"B3"}, 0},
      {"3:2", nullptr, {"B3"}, 0},  // a null value is the empty text
      {"3: 2", "release", {"B4"}, 0},
      {"3:2junk", "release", {"B4"}, 0},
      {"3x:2", "release", {}, 0},  // no colon right after the number: count 0
      {"007:1", "", {"B7"}, 0},
      {"10:1", "", {}, -1},  // no such record
      {"9:2", "release", {}, -1},
      {huge.c_str(), "", {}, -1},
      {hugeRun.c_str(), "release", {}, -1},  // never wraps round to record 0
  };
  InstancePtr instance = panelInstance(tenButtons(), 42);
  for (const ButtonCase& c : cases) {
    recorder().clear();
    // Shortens the 5000-digit ids in failure messages and avoids building a std::string from null,
    // which is undefined.
    const std::string label =
        std::string(c.id).substr(0, 20) + " / " + (c.value ? c.value : "null");
    EXPECT_EQ(kxdll_handleEvent(instance.get(), c.id, c.value), c.result) << label;
    EXPECT_EQ(recorder().frameHex(), c.frames) << label;
    // The context given to the instance must come back with each frame, which is how a host tells
    // its instances apart.
    for (const SentFrame& f : recorder().frames) EXPECT_EQ(f.context, 42u) << label;
    EXPECT_TRUE(recorder().values.empty()) << label;  // no radio group table
  }
}

TEST_F(Events, UnknownIdsAreIgnored) {
  // Holds an address field, so an id wrongly taken for "address" would leave a mask behind.
  InstancePtr instance = panelInstance(cat({tenButtons(), rec(64, "0F F8 FF")}));
  // 5 and 7 share a group, so reading "-5", "+5" or " 5" as button 5 would show up as a reset of
  // 7.
  kx::addRadioEntry(instance.get(), 5, 1);
  kx::addRadioEntry(instance.get(), 7, 1);
  const std::string longId(100000, 'x');
  for (const char* id : {"-5", "+5", " 5", "Address", "address ", "addr", "", "x", "IND-70", "ind",
                         longId.c_str(), static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(kxdll_handleEvent(instance.get(), id, "3"), -1) << (id ? id : "null");
  }
  EXPECT_TRUE(recorder().frames.empty());
  EXPECT_TRUE(recorder().values.empty());
  EXPECT_EQ(instance->addressMask, nullptr);
  // With a null instance even ids that are otherwise valid are refused.
  EXPECT_EQ(kxdll_handleEvent(nullptr, "5", ""), -1);
  EXPECT_EQ(kxdll_handleEvent(nullptr, "address", "3"), -1);
}

struct RadioCase {
  const char* id;
  const char* value;
  std::vector<std::string> resets;
};

// Checks that each listed button, and no other, was set to "0", in exactly this order. The ids are
// bare record numbers without a count.
void expectResets(const std::vector<std::string>& ids, std::uint32_t context, const char* label) {
  std::vector<std::string> got;
  for (const ElementValue& v : recorder().values) {
    EXPECT_EQ(v.value, "0") << label;
    EXPECT_EQ(v.context, context) << label;
    got.push_back(v.id);
  }
  EXPECT_EQ(got, ids) << label;
}

// Pressing or releasing a member resets the others of its group but never itself. Button 9 is
// alone in group 2, and 6 and 50 are not in the table, so they reset nothing.
TEST_F(Events, RadioGroupTable) {
  InstancePtr instance = panelInstance(tenButtons(), 9);
  kx::addRadioEntry(instance.get(), 5, 1);
  kx::addRadioEntry(instance.get(), 7, 1);
  kx::addRadioEntry(instance.get(), 9, 2);
  const RadioCase once[] = {
      {"5:1", "", {"7"}}, {"5", "release", {"7"}}, {"5:1", "release", {"7"}}, {"7:1", "", {"5"}},
      {"9:1", "", {}},    {"6:1", "", {}},         {"50:1", "", {}},
  };
  for (const RadioCase& c : once) {
    recorder().clear();
    // The result is not checked: 50:1 has no command record, and this test looks only at the
    // resets.
    kxdll_handleEvent(instance.get(), c.id, c.value);
    expectResets(c.resets, 9, c.id);
  }
  // The table after a second document: every entry twice.
  kx::addRadioEntry(instance.get(), 5, 1);
  kx::addRadioEntry(instance.get(), 7, 1);
  kx::addRadioEntry(instance.get(), 9, 2);
  // Members are told apart by number, not by table position. Button 5 is not reset through its own
  // second entry, while 7 is reported once per entry.
  const RadioCase twice[] = {{"5:1", "", {"7", "7"}}, {"9:1", "", {}}, {"6:1", "", {}}};
  for (const RadioCase& c : twice) {
    recorder().clear();
    kxdll_handleEvent(instance.get(), c.id, c.value);
    expectResets(c.resets, 9, c.id);
  }
}

TEST_F(Events, RadioGroupOfThreeFromTheDocument) {
  InstancePtr instance = panelInstance(
      cat({rec(104, "A0"), element(0, 0, 0, 26), rec(104, "A1"), element(0, 1, 0, 26),
           rec(104, "A2"), element(0, 2, 0, 26), rec(104, "A3"), element(0, 3, 0, 27)}));
  // Must come before the events: without it the table is empty and no button would be reset.
  kxdll_getCapabilities(instance.get());
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "1:1", "1"), 0);
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"A1"});
  // Kind 26 puts buttons 0, 1 and 2 into group 3, and the resets follow table order. Button 3 has
  // kind 27 and belongs to group 4. The context 7 is the one panelInstance() uses when none is
  // given.
  expectResets({"0", "2"}, 7, "1:1");
  recorder().clear();
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "3:1", "1"), 0);  // alone in its group
  expectResets({}, 7, "3:1");
}

TEST_F(Events, PressAndReleaseOfTwoRecordRadioButtons) {
  // Ids 0:2 and 2:2; the events carry 0 and 2, the numbers registered.
  InstancePtr instance = panelInstance(cat({rec(104, "C0"), rec(104, "C1"), element(0, 0, 0, 24),
                                            rec(104, "C2"), rec(104, "C3"), element(0, 1, 0, 24)}));
  const std::string document = kxdll_getCapabilities(instance.get());
  // Confirms that the document really hands out the id used in the events below.
  ASSERT_NE(document.find("id='2:2'"), std::string::npos);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "2:2", ""), 0);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "2:2", "release"), 0);
  EXPECT_EQ(recorder().frameHex(), (std::vector<std::string>{"C2", "C3"}));
  expectResets({"0", "0"}, 7, "2:2");  // a release resets the group again
  recorder().clear();
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "0:2", "release"), 0);
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"C1"});
  expectResets({"2"}, 7, "0:2");
}

TEST_F(Events, FailedCommandStillResetsTheGroup) {
  // No button records at all, so the press cannot send anything and returns -1, yet button 1 is
  // still reset.
  InstancePtr instance = panelInstance({});
  kx::addRadioEntry(instance.get(), 0, 3);
  kx::addRadioEntry(instance.get(), 1, 3);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "0:1", ""), -1);
  expectResets({"1"}, 7, "0:1");
}

TEST_F(Events, ParametrisedCommandIds) {
  // Template and value field of command 70 with a sum checksum over bytes 1 on.
  InstancePtr instance =
      panelInstance(cat({rec(1, "10 00 20"), rec(102, "81 46 00 00 00"), rec(70, "80 08 00 FF")}));
  // Command numbers 70 and 71 are entered as one group on purpose: if "ind-70" were handled like
  // button 70, a reset of 71 would be recorded.
  kx::addRadioEntry(instance.get(), 70, 1);
  kx::addRadioEntry(instance.get(), 71, 1);
  // Trace of "12": the field counts from one, so 12 - 1 = 0B is stored, and the checksum is 46 +
  // 00 + 0B = 51. Text without a number gives 0, stored as FF, and 46 + FF = 145 keeps its low
  // byte 45. Blanks before the number and anything after it are ignored.
  const ButtonCase cases[] = {
      {"ind-70", "12", {"81 46 00 0B 51"}, 0},
      {"ind-70", "release", {"81 46 00 FF 45"}, 0},  // argument 0, one-based: -1
      {"ind-70", nullptr, {"81 46 00 FF 45"}, 0},
      {"ind-70", "  5abc", {"81 46 00 04 4A"}, 0},
      {"ind-70:1", "5", {"81 46 00 04 4A"}, 0},
      {"ind-71", "5", {}, -1},
      {"ind-", "5", {}, -1},  // command 0
      {"ind-abc", "5", {}, -1},
      {"ind--70", "5", {}, -1},
  };
  for (const ButtonCase& c : cases) {
    recorder().clear();
    EXPECT_EQ(kxdll_handleEvent(instance.get(), c.id, c.value), c.result) << c.id;
    EXPECT_EQ(recorder().frameHex(), c.frames) << c.id;
    EXPECT_TRUE(recorder().values.empty()) << c.id;  // no radio handling
  }
}

TEST_F(Events, AddressEventRebuildsTheMask) {
  InstancePtr instance = panelInstance(cat({rec(64, "0F F8 FF"), rec(104, "10 20")}));
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", "3"), 0);
  ASSERT_NE(instance->addressMask, nullptr);
  // The mask covers just the first byte of the frame: 10 becomes 13 with address 3, and 20 goes
  // out unchanged.
  EXPECT_EQ(instance->addressMaskLength, 1);
  EXPECT_EQ(instance->addressMask[0], 0x03);
  kxdll_handleEvent(instance.get(), "0:1", "");
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"13 20"});

  // A value without a number is accepted as address 0 and replaces the mask of 3, rather than
  // leaving the old address in force.
  for (const char* value : {"abc", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", value), 0);
    ASSERT_NE(instance->addressMask, nullptr);
    EXPECT_EQ(instance->addressMask[0], 0x00) << (value ? value : "null");
  }
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", " 12 "), 0);
  EXPECT_EQ(instance->addressMask[0], 12);
  EXPECT_TRUE(recorder().values.empty());
}

// With no tag-64 record there is nowhere to put an address. The event still returns 0, no mask is
// made, and frames go out as stored.
TEST_F(Events, AddressEventWithoutAddressField) {
  InstancePtr instance = panelInstance(rec(104, "10 20"));
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", "3"), 0);
  EXPECT_EQ(instance->addressMask, nullptr);
  EXPECT_EQ(instance->addressMaskLength, 0);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "0:1", ""), 0);
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"10 20"});
}

// A length of -1 marks a mask that could not be built. Sending is refused in that state, since a
// frame without the address could reach the wrong device; the next successful address event ends
// it.
TEST_F(Events, FailedAddressChangeRefusesToSendUntilTheNextOne) {
  InstancePtr instance = panelInstance(cat({rec(64, "0F F8 FF"), rec(104, "10 20")}));
  kx::testing::failAllocation(1);
  // The event returns 0 even though the mask failed, so the caller learns of it only from the next
  // command.
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", "3"), 0);
  kx::testing::failAllocation(0);
  EXPECT_EQ(instance->addressMaskLength, -1);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "0:1", ""), -1);
  EXPECT_TRUE(recorder().frames.empty());
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "address", "4"), 0);
  EXPECT_EQ(kxdll_handleEvent(instance.get(), "0:1", ""), 0);
  EXPECT_EQ(recorder().frameHex(), std::vector<std::string>{"14 20"});
}

TEST_F(Events, ButtonAndParametrisedEventsAllocateNothing) {
  InstancePtr instance = panelInstance(cat(
      {tenButtons(), rec(102, "81 46 00 00 00"), rec(70, "80 08 00 FF"), element(0, 0, 0, 24)}));
  kxdll_getCapabilities(instance.get());  // creates the radio table
  // The document registered button 0 in group 1, because the ten button records form a single run
  // starting at 0. Adding 3 to that group gives the release below something to reset.
  kx::addRadioEntry(instance.get(), 3, 1);
  // Read after all the setup, so only the four events can change the count.
  const std::uint64_t before = kx::testing::allocationCount();
  kxdll_handleEvent(instance.get(), "9:1", "");
  kxdll_handleEvent(instance.get(), "3:2", "release");
  kxdll_handleEvent(instance.get(), "ind-70", "4");
  kxdll_handleEvent(instance.get(), "nothing", "4");
  EXPECT_EQ(kx::testing::allocationCount(), before);
  ASSERT_EQ(recorder().values.size(), 1u);  // 3's release resets 0, the document's button
  EXPECT_EQ(recorder().values[0].id, "0");
  // B9 from the press, B4 from the release of 3:2, and the parametrised command; the unknown id
  // sends nothing.
  EXPECT_EQ(recorder().frames.size(), 3u);
}

}  // namespace
