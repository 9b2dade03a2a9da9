// The paths a host takes for every frame take no heap memory: commands of
// every class, moves in both modes and through kx_encodePtz, panel presses
// and icon lookups, on 64 KiB descriptors whose used records lie behind
// padding. And the two allowed allocations are exactly those: one new mask
// per "address" event, one radio group table at the first document that
// has radio buttons.
#include <gtest/gtest.h>

#include "descriptor/catalogue.h"
#include "descriptor/store.h"
#include "driver/instance.h"
#include "encoding/axis_record.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// About 64 KiB of records no command uses, ahead of the used ones.
Bytes padding() {
  Bytes out;
  while (out.size() < 65536 - 1024) {
    const Bytes r = rec(200, Bytes(120, 0xA5));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Every command class, an address field, a template with three axes and
// speed records for all three axes.
Bytes bigDescriptor() {
  return cat({nameRec("M"), padding(), rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
              rec(3, "FF 00 00 00 00 00 00"), rec(3, "FF 00 00 02 20 00 22"),
              rec(16, "EC FF 00 00 04 14 00 00"), rec(16, "14 FF 00 00 02 14 00 00"),
              rec(17, "0A FF 00 00 08 00 0A 00"), rec(18, "05 FF 00 00 20 00 00 00"),
              rec(32, "FF 00 00 00 00 00 00"), rec(102, "FF 00 00 07 00 00 00"),
              rec(70, "00 08 FF"), rec(104, "FF 00 00 09 00 00 00"), rec(4, "FF 00 00 00 00 00 00"),
              rec(48, axis({0, 100, 0, 63}, 16, 24, "3F", "04", "", "02")),
              rec(49, axis({0, 100, 0, 63}, 8, 24, "3F", "10", "", "08")),
              rec(50, axis({0, 100, 0, 3}, 0, 28, "03", "04", "", "02"))});
}

class HotPath : public ::testing::Test {
 protected:
  void SetUp() override {
    kx::resetCatalogue();
    recorder().clear();
    recorder().frames.reserve(20000);  // the recorder's own growth is not the driver's
    recorder().values.reserve(100);
  }
  void TearDown() override { kx::resetCatalogue(); }
  InstancePtr load(const Bytes& descriptor, const char* params) {
    kx::resetCatalogue();
    dir.write("m.kxd", descriptor);
    InstancePtr i(kxdll_init(3, "M", params, recordFrame, recordValue, dir.path().c_str()));
    EXPECT_NE(i, nullptr);
    return i;
  }
  TempDir dir;
};

TEST_F(HotPath, CommandsOfEveryClassAllocateNothing) {
  const Bytes d = bigDescriptor();
  ASSERT_GT(d.size(), 64000u);
  ASSERT_LE(d.size(), 65536u);
  InstancePtr masked = load(d, "<parameter name='address'>5</parameter>");
  InstancePtr bare = load(d, nullptr);
  const std::uint64_t before = kx::testing::allocationCount();
  int sent = 0, refused = 0;
  for (int k = 0; k < 500; ++k) {
    for (DriverInstance* i : {masked.get(), bare.get()}) {
      sent += kxdll_execute(i, 3, k % 2) == 0;             // numbered
      sent += kxdll_execute(i, 16, k % 41 - 20) == 0;      // speed, nearest record
      sent += kxdll_execute(i, 32, k) == 0;                // fixed
      sent += kxdll_execute(i, 70, k) == 0;                // parametrised
      sent += kxdll_execute(i, 102, k) == 0;               // numbered beyond its records
      sent += kxdll_execute(i, 104, 0) == 0;               // a button's command
      refused += kxdll_execute(i, 3, 2 + k) != 0;          // no such record
      refused += kxdll_execute(i, 0x50 + k % 16, k) != 0;  // no such class
    }
  }
  EXPECT_EQ(kx::testing::allocationCount(), before);
  EXPECT_EQ(sent, static_cast<int>(recorder().frames.size()));
  EXPECT_GT(sent, 5000);
  EXPECT_EQ(refused, 2000);
}

TEST_F(HotPath, MovesAndEncodedMovesAllocateNothing) {
  InstancePtr masked = load(bigDescriptor(), "<parameter name='address'>5</parameter>");
  // Table mode: the same records without the template.
  InstancePtr table =
      load(cat({nameRec("M"), padding(), rec(1, "10 00 20 00 00"),
                rec(16, "EC FF 00 00 04 14 00 00"), rec(16, "14 FF 00 00 02 14 00 00"),
                rec(17, "0A FF 00 00 08 00 0A 00"), rec(18, "05 FF 00 00 20 00 00 00")}),
           nullptr);
  unsigned char frame[64];
  const std::uint64_t before = kx::testing::allocationCount();
  int sent = 0, encoded = 0;
  for (int k = 0; k < 1000; ++k) {
    const int speed = k % 241 - 120;
    sent += kxdll_movePtz(masked.get(), speed, -speed, k % 7 - 3) == 0;
    sent += kxdll_movePtz(table.get(), speed, k % 3, k % 5 - 2) == 0;
    sent += kxdll_movePtz(masked.get(), 0, 0, 0) == 0;  // a full stop
    encoded += kx_encodePtz(masked->store, speed, speed / 2, 0, frame, 64) > 0;
    encoded += kx_encodePtz(table->store, -speed, 0, 0, frame, 64) > 0;
    encoded += kx_encodePtz(masked->store, speed, 0, 0, frame, 3) > 0;  // too small
  }
  EXPECT_EQ(kx::testing::allocationCount(), before);
  EXPECT_EQ(sent, static_cast<int>(recorder().frames.size()));
  EXPECT_GT(sent, 2500);
  EXPECT_GT(encoded, 1500);
}

// The same calls as above go through the compiled frames here: they
// allocate nothing either.
TEST_F(HotPath, CompiledPathsAreTakenAndAllocateNothing) {
  InstancePtr masked = load(bigDescriptor(), "<parameter name='address'>5</parameter>");
  ASSERT_NE(masked->store->moves, nullptr);
  ASSERT_NE(kx::framesOf(masked.get()), nullptr);
  unsigned char frame[64];
  const std::uint64_t before = kx::testing::allocationCount();
  int sent = 0;
  for (int k = 0; k < 300; ++k) {
    for (int code : {3, 32, 70, 102}) sent += kxdll_execute(masked.get(), code, k % 2) == 0;
    sent += kxdll_execute(masked.get(), 16, k % 2 ? 20 : -20) == 0;
    sent += kxdll_execute(masked.get(), 104, 0) == 0;
    sent += kxdll_movePtz(masked.get(), k % 201 - 100, 100 - k % 201, k % 3 - 1) == 0;
    sent += kx_encodePtz(masked->store, k % 201 - 100, 0, 1, frame, 64) > 0;
  }
  EXPECT_EQ(kx::testing::allocationCount(), before);
  EXPECT_EQ(sent, 300 * 8);
}

TEST_F(HotPath, AddressEventTakesOneBlockForTheNewMaskAndFreesTheOld) {
  InstancePtr i = load(bigDescriptor(), "<parameter name='address'>5</parameter>");
  ASSERT_NE(i->addressMask, nullptr);
  for (const char* address : {"6", "7", "255"}) {
    const std::uint64_t before = kx::testing::allocationCount();
    const std::int64_t live = kx::testing::liveBlocks();
    EXPECT_EQ(kxdll_handleEvent(i.get(), "address", address), 0);
    EXPECT_EQ(kx::testing::allocationCount(), before + 1) << address;
    EXPECT_EQ(kx::testing::liveBlocks(), live) << address;
  }
}

TEST_F(HotPath, FirstDocumentTakesOneBlockForTheRadioTableOnlyWhenThereAreRadioButtons) {
  // Element records: position, flags, kind (24: radio group 1; 32: button).
  const Bytes radio =
      cat({nameRec("M"), padding(), rec(104, "FF 00 00 09 00 00 00"), rec(10, "00 00 00 18 61"),
           rec(104, "FF 00 00 09 00 01 00"), rec(10, "01 00 00 18 62")});
  const Bytes plain =
      cat({nameRec("M"), padding(), rec(104, "FF 00 00 09 00 00 00"), rec(10, "00 00 00 20 61")});
  for (const Bytes* d : {&radio, &plain}) {
    InstancePtr i = load(*d, nullptr);
    const std::uint64_t before = kx::testing::allocationCount();
    ASSERT_NE(kxdll_getCapabilities(i.get()), nullptr);
    EXPECT_EQ(kx::testing::allocationCount(), before + (d == &radio ? 1 : 0));
    EXPECT_EQ(i->radioGroups != nullptr, d == &radio);
    // A press of a radio button afterwards allocates nothing either, nor
    // do the icon lookups behind the padding.
    const std::uint64_t pressed = kx::testing::allocationCount();
    EXPECT_EQ(kxdll_handleEvent(i.get(), "0:1", ""), 0);
    int size = 0;
    EXPECT_NE(kxdll_getIcon(i.get(), 0, &size), nullptr);
    EXPECT_NE(kxdll_getIcon(i.get(), 1000, &size), nullptr);
    EXPECT_EQ(kxdll_getIcon(i.get(), 1005, &size), nullptr);
    EXPECT_EQ(kx::testing::allocationCount(), pressed);
  }
  EXPECT_EQ(recorder().values.size(), 1u);  // button 1 set to "0" by the press of button 0
}

}  // namespace
