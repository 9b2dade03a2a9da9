// Element icons: the bytes behind an element record's four fixed bytes,
// found by element number (1000 and up) or by the button command before the
// element, handed out in place.
#include "panel/icons.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kxdll/kxdll.h"
#include "panel_support.h"
#include "platform/memory.h"

using namespace kxtest;

namespace {

constexpr int kUntouched = -77;

struct IconCase {
  const char* label;
  Bytes descriptor;
  int index;
  bool found;
  std::string bytes;  // hex of what is handed out, when found
};

TEST(Icons, Table) {
  const Bytes three = cat({element(0, 0, 0, 0, "I0"), rec(104, "A0"), element(0, 0, 0, 1, "I1"),
                           element(0, 0, 0x10, 1, "I2")});
  const IconCase cases[] = {
      {"first element", three, 1000, true, "49 30"},
      {"last element", three, 1002, true, "49 32"},
      {"past the last element", three, 1003, false, ""},
      {"after command 0", three, 0, true, "49 31"},
      {"no command 1", three, 1, false, ""},
      {"index -5 is index 0", three, -5, true, "49 31"},
      {"INT_MIN is index 0", three, INT_MIN, true, "49 31"},
      {"INT_MAX", three, INT_MAX, false, ""},
      {"999: a command number", three, 999, false, ""},
      {"aux texts between",
       cat({rec(104, "A0"), rec(9, "61"), rec(9, "62"), element(0, 0, 0, 1, "ok")}), 0, true,
       "6F 6B"},
      {"two-command run, first", cat({rec(104, "A0"), rec(104, "A1"), element(0, 0, 0, 1, "ok")}),
       0, false, ""},
      {"two-command run, second", cat({rec(104, "A0"), rec(104, "A1"), element(0, 0, 0, 1, "ok")}),
       1, true, "6F 6B"},
      {"value field between", cat({rec(104, "A0"), rec(70, "00"), element(0, 0, 0, 1, "ok")}), 0,
       false, ""},
      {"value field between, by element number",
       cat({rec(104, "A0"), rec(70, "00"), element(0, 0, 0, 1, "ok")}), 1000, true, "6F 6B"},
      {"value field record 79 between",
       cat({rec(104, "A0"), rec(79, ""), element(0, 0, 0, 1, "ok")}), 0, false, ""},
      {"command record last", cat({element(0, 0, 0, 1, "x"), rec(104, "A0")}), 0, false, ""},
      {"payload of exactly 4 bytes", cat({rec(104, "A0"), element(1, 2, 3, 4)}), 0, true, ""},
      {"payload shorter than 4 bytes", cat({rec(104, "A0"), rec(10, "01 02 03")}), 0, false, ""},
      {"short element by number", rec(10, "01 02 03"), 1000, false, ""},
      {"zero bytes inside the text count",
       cat({rec(104, "A0"), rec(10, hex("00 00 10 01 46 00 31 00"))}), 0, true, "46 00 31 00"},
      {"empty store", {}, 1000, false, ""},
  };
  for (const IconCase& c : cases) {
    InstancePtr instance = panelInstance(c.descriptor);
    int size = kUntouched;
    const unsigned char* bytes = kxdll_getIcon(instance.get(), c.index, &size);
    if (!c.found) {
      EXPECT_EQ(bytes, nullptr) << c.label;
      EXPECT_EQ(size, kUntouched) << c.label;
      continue;
    }
    ASSERT_NE(bytes, nullptr) << c.label;
    ASSERT_GE(size, 0) << c.label;
    EXPECT_EQ(toHex(bytes, static_cast<std::size_t>(size)), c.bytes) << c.label;
  }
}

TEST(Icons, BytesAreHandedOutInPlace) {
  // A long-form image record: header 4 bytes, then the fixed bytes.
  Bytes image(300, 0x5A);
  image[0] = 1;
  const Bytes d =
      cat({rec(104, "A0"), element(0, 0, 0, 0, std::string(image.begin(), image.end()))});
  InstancePtr instance = panelInstance(d);
  const std::uint8_t* record = instance->store->data + 3;  // after the tag-104 record
  ASSERT_EQ(record[0], 10);
  ASSERT_NE(record[1] & 0x80, 0);
  int size = 0;
  const unsigned char* bytes = kxdll_getIcon(instance.get(), 1000, &size);
  EXPECT_EQ(bytes, record + 4 + 4);
  EXPECT_EQ(size, 300);
  EXPECT_EQ(kxdll_getIcon(instance.get(), 0, &size), bytes);
}

TEST(Icons, ExactlyFourBytesGiveTheAddressOfThePayloadsEnd) {
  InstancePtr instance = panelInstance(cat({rec(104, "A0"), element(1, 2, 3, 4), rec(9, "FF")}));
  const std::uint8_t* record = instance->store->data + 3;
  int size = kUntouched;
  EXPECT_EQ(kxdll_getIcon(instance.get(), 0, &size), record + 2 + 4);
  EXPECT_EQ(size, 0);
}

TEST(Icons, NullArguments) {
  InstancePtr instance = panelInstance(element(0, 0, 0, 1, "x"));
  EXPECT_EQ(kxdll_getIcon(instance.get(), 1000, nullptr), nullptr);
  int size = kUntouched;
  EXPECT_EQ(kxdll_getIcon(nullptr, 1000, &size), nullptr);
  EXPECT_EQ(size, kUntouched);
}

TEST(Icons, LookupAllocatesNothing) {
  InstancePtr instance =
      panelInstance(cat({rec(104, "A0"), rec(9, "61"), element(0, 0, 0, 1, "x")}));
  const std::uint64_t before = kx::testing::allocationCount();
  int size = 0;
  kxdll_getIcon(instance.get(), 0, &size);
  kxdll_getIcon(instance.get(), 1000, &size);
  kxdll_getIcon(instance.get(), 5, &size);
  EXPECT_EQ(kx::testing::allocationCount(), before);
}

TEST(Icons, FindElementAfterCommand) {
  StorePtr store = makeStore(cat({rec(104, "A0"), rec(9, ""), element(0, 0, 0, 1), rec(104, "A1"),
                                  rec(3, "00"), element(0, 1, 0, 1)}));
  kx::DescriptorRecord first = kx::findElementAfterCommand(store.get(), 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.offset, 3u + 2u);
  EXPECT_FALSE(kx::findElementAfterCommand(store.get(), 1));  // a tag-3 record between
  EXPECT_FALSE(kx::findElementAfterCommand(store.get(), 2));
  EXPECT_FALSE(kx::findElementAfterCommand(nullptr, 0));
}

}  // namespace
