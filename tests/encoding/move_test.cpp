// The pan/tilt/zoom entry points on real instances: what kxdll_movePtz hands
// to the host (address, checksum, context, the 64-byte frame limit), the
// instances that may not send, and kx_encodePtz on an instance's store.
#include <gtest/gtest.h>

#include <climits>

#include "descriptor/catalogue.h"
#include "driver/parameters.h"
#include "encoding/axis_record.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

constexpr std::uint32_t kContext = 0xC0FFEE;

// Pelco-D style: FF addr cmd1 cmd2 pan tilt sum, the sum over bytes 1 to 5,
// the address in byte 1. Pan speed 0..100 becomes 0..63 in byte 4 (frame bit
// 16) with left 04 / right 02 in byte 3 (frame bit 24); tilt likewise in
// byte 5 (frame bit 8) with up 08 / down 10.
const Bytes kPelco = cat({nameRec("PTZ"), rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
                          rec(4, "FF 00 00 00 00 00 00"),
                          rec(48, axis({0, 100, 0, 63}, 16, 24, "3F", "04", "", "02")),
                          rec(49, axis({0, 100, 0, 63}, 8, 24, "3F", "10", "", "08"))});

class MovePtz : public ::testing::Test {
 protected:
  void SetUp() override {
    kx::resetCatalogue();
    recorder().clear();
  }
  void TearDown() override { kx::resetCatalogue(); }
  InstancePtr load(const Bytes& descriptor, const char* params = nullptr,
                   SendFrameCallback send = recordFrame) {
    kx::resetCatalogue();
    dir.write("ptz.kxd", descriptor);
    InstancePtr i(kxdll_init(kContext, "PTZ", params, send, recordValue, dir.path().c_str()));
    EXPECT_NE(i, nullptr);
    return i;
  }
  // The frame that one move sent, or "none" when the move sent nothing.
  std::string move(DriverInstance* i, int pan, int tilt, int zoom) {
    recorder().clear();
    const int result = kxdll_movePtz(i, pan, tilt, zoom);
    const std::vector<std::string> sent = recorder().frameHex();
    EXPECT_EQ(result, sent.empty() ? -1 : 0);
    EXPECT_LE(sent.size(), 1u);
    for (const SentFrame& f : recorder().frames) EXPECT_EQ(f.context, kContext);
    return sent.empty() ? "none" : sent.front();
  }
  TempDir dir;
};

TEST_F(MovePtz, PelcoStyleMovesAtAddressOne) {
  InstancePtr i = load(kPelco, "<parameter name='address'>1</parameter>");
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(move(i.get(), -51, 0, 0), "FF 01 00 04 20 00 25");
  EXPECT_EQ(move(i.get(), 0, 51, 0), "FF 01 00 08 00 20 29");
  EXPECT_EQ(move(i.get(), 100, -100, 0), "FF 01 00 12 3F 3F 91");
  // No zoom field and no stop record: the stop comes from the template.
  EXPECT_EQ(move(i.get(), 0, 0, 0), "FF 01 00 00 00 00 01");
  // A zoom-only move has no speed record to come from.
  EXPECT_EQ(move(i.get(), 0, 0, 40), "none");
}

TEST_F(MovePtz, AddressChangesApplyFromTheNextMove) {
  InstancePtr i = load(kPelco);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(move(i.get(), 50, 0, 0), "FF 00 00 02 1F 00 21");
  kx::setDeviceAddress(i.get(), 0x21);
  EXPECT_EQ(move(i.get(), 50, 0, 0), "FF 21 00 02 1F 00 42");
}

TEST_F(MovePtz, TableFramesGetAChecksumOnlyWithAnAddress) {
  // The record's checksum byte is deliberately wrong.
  InstancePtr i = load(cat({nameRec("PTZ"), rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
                            rec(16, "05 FF 00 00 02 20 00 99")}));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(move(i.get(), 5, 0, 0), "FF 00 00 02 20 00 99");
  kx::setDeviceAddress(i.get(), 1);
  EXPECT_EQ(move(i.get(), 5, 0, 0), "FF 01 00 02 20 00 23");
  // kx_encodePtz on the same store: the record as it is, no address.
  unsigned char frame[16] = {};
  ASSERT_EQ(kx_encodePtz(i->store, 5, 0, 0, frame, 16), 7);
  EXPECT_EQ(toHex(frame, 7), "FF 00 00 02 20 00 99");
}

TEST_F(MovePtz, FramesOfUpTo64Bytes) {
  Bytes longest(64, 0x11), tooLong(65, 0x22);
  InstancePtr fits = load(cat({nameRec("PTZ"), rec(4, longest)}));
  EXPECT_EQ(move(fits.get(), 1, 0, 0), toHex(longest));
  InstancePtr over = load(cat({nameRec("PTZ"), rec(4, tooLong)}));
  EXPECT_EQ(move(over.get(), 1, 0, 0), "none");

  Bytes record64(65, 0x33), record70(71, 0x44);
  record64[0] = 5;
  record70[0] = 5;
  InstancePtr exact = load(cat({nameRec("PTZ"), rec(16, record64)}));
  EXPECT_EQ(move(exact.get(), 5, 0, 0), toHex(Bytes(64, 0x33)));
  InstancePtr cut = load(cat({nameRec("PTZ"), rec(16, record70)}));
  EXPECT_EQ(move(cut.get(), 5, 0, 0), toHex(Bytes(64, 0x44)));
}

TEST_F(MovePtz, NothingToSend) {
  InstancePtr none = load(cat({nameRec("PTZ"), rec(3, "01")}));
  EXPECT_EQ(move(none.get(), 0, 0, 0), "none");
  EXPECT_EQ(move(none.get(), 50, 0, 0), "none");
  InstancePtr emptyTemplate = load(cat({nameRec("PTZ"), rec(4, "")}));
  EXPECT_EQ(move(emptyTemplate.get(), 50, 0, 0), "none");
  InstancePtr speedByteOnly = load(cat({nameRec("PTZ"), rec(16, "05")}));
  EXPECT_EQ(move(speedByteOnly.get(), 5, 0, 0), "none");
}

TEST_F(MovePtz, InstancesThatMayNotSend) {
  EXPECT_EQ(kxdll_movePtz(nullptr, 50, 0, 0), -1);
  InstancePtr silent = load(kPelco, nullptr, nullptr);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(kxdll_movePtz(silent.get(), 50, 0, 0), -1);
  InstancePtr refusing = load(kPelco, "<parameter name='address'>1</parameter>");
  ASSERT_NE(refusing, nullptr);
  kx::testing::failAllocation(1);  // the new mask cannot be had
  kx::setDeviceAddress(refusing.get(), 2);
  kx::testing::failAllocation(0);
  ASSERT_EQ(refusing->addressMaskLength, -1);
  EXPECT_EQ(move(refusing.get(), 50, 0, 0), "none");
  kx::setDeviceAddress(refusing.get(), 2);
  EXPECT_EQ(move(refusing.get(), 50, 0, 0), "FF 02 00 02 1F 00 23");
}

TEST_F(MovePtz, MovesAllocateNothing) {
  InstancePtr tmpl = load(kPelco, "<parameter name='address'>3</parameter>");
  InstancePtr table =
      load(cat({nameRec("PTZ"), rec(16, "05 A0 05"), rec(16, "FB A0 FB"), rec(18, "00 B0 00")}));
  ASSERT_NE(tmpl, nullptr);
  ASSERT_NE(table, nullptr);
  recorder().clear();
  const std::uint64_t before = kx::testing::allocationCount();
  int sent = 0;
  for (int k = 0; k < 1000; ++k) {
    const int speed = k % 201 - 100;
    sent += kxdll_movePtz(tmpl.get(), speed, -speed, 0) == 0;
    sent += kxdll_movePtz(table.get(), speed, 0, k % 3) == 0;
  }
  EXPECT_EQ(kx::testing::allocationCount(), before);
  EXPECT_EQ(sent, static_cast<int>(recorder().frames.size()));
  EXPECT_GT(sent, 1000);
}

TEST(EncodePtzEntry, NullArgumentsAndNegativeCapacity) {
  StorePtr s = makeStore(cat({rec(4, "80 00"), rec(16, "00 AA")}));
  unsigned char frame[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(kx_encodePtz(nullptr, 1, 0, 0, frame, 4), -1);
  EXPECT_EQ(toHex(frame, 4), "EE EE EE EE");
  EXPECT_EQ(kx_encodePtz(s.get(), 1, 0, 0, nullptr, 4), -1);
  EXPECT_EQ(kx_encodePtz(s.get(), 1, 0, 0, frame, -1), -1);      // template mode, counts as 0
  EXPECT_EQ(kx_encodePtz(s.get(), 0, 0, 0, frame, INT_MIN), 0);  // table mode, nothing copied
  EXPECT_EQ(toHex(frame, 4), "EE EE EE EE");
  EXPECT_EQ(kx_encodePtz(s.get(), 1, 0, 0, frame, 4), 2);
  EXPECT_EQ(toHex(frame, 2), "80 00");
}

}  // namespace
