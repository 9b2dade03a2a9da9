// Commands reaching the host: address mask over the frame's start, checksum
// refreshed after it, one send per command with the instance's context.
#include <gtest/gtest.h>

#include "descriptor/catalogue.h"
#include "driver/parameters.h"
#include "kxdll/kxdll.h"
#include "platform/memory.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// Makes an instance of a one-model directory holding descriptor.
class Instances {
 public:
  // The catalogue is emptied first so that no model from an earlier test remains, and the recorder
  // is cleared last so that a test sees only what its own instances send.
  explicit Instances(const Bytes& descriptor) {
    kx::resetCatalogue();
    dir_.write("m.kxd", cat({nameRec("M"), descriptor}));
    kxdll_getModelList(dir_.path().c_str());
    recorder().clear();
  }
  // The destructor body runs before dir_ is destroyed, so the catalogue is reset while the
  // directory object still exists.
  ~Instances() { kx::resetCatalogue(); }
  // The model name must match the name record written by the constructor. The result can be null,
  // so a test has to check it before reading its fields.
  InstancePtr make(std::uint32_t context = 42, const char* params = nullptr) {
    return InstancePtr(
        kxdll_init(context, "M", params, recordFrame, recordValue, dir_.path().c_str()));
  }

 private:
  TempDir dir_;
};

// The address mask is given directly as hex so each row shows its bytes.
struct TransmitCase {
  const char* label;
  const char* mask;  // "" for none
  int checksumMode;
  const char* sent;
};

class Transmit : public ::testing::TestWithParam<TransmitCase> {};

TEST_P(Transmit, MaskThenChecksumThenSend) {
  const TransmitCase& c = GetParam();
  // Byte 2 is the checksum mode. Byte 0, the range, is zero here, which makes the checksum start
  // at the frame's first byte.
  Bytes settings{0x00, 0x00, static_cast<std::uint8_t>(c.checksumMode), 0x00, 0x00};
  Instances made(cat({rec(1, settings), rec(3, "10 20 30 00")}));
  InstancePtr i = made.make(42);
  ASSERT_TRUE(i);
  Bytes mask = hex(c.mask);
  // An empty mask leaves both fields as kxdll_init set them. Otherwise pointer and length are set
  // together, since the length says how many bytes may be read.
  if (!mask.empty()) {
    i->addressMask = static_cast<unsigned char*>(kx::allocate(mask.size()));
    std::copy(mask.begin(), mask.end(), i->addressMask);
    i->addressMaskLength = static_cast<int>(mask.size());
  }
  EXPECT_EQ(kxdll_execute(i.get(), 3, 0), 0) << c.label;
  ASSERT_EQ(recorder().frames.size(), 1u) << c.label;
  EXPECT_EQ(recorder().frames[0].context, 42u);
  EXPECT_EQ(recorder().frameHex()[0], c.sent) << c.label;
}

// The checksum replaces the last byte after the mask is in: 10 with mask 01 becomes 11, and 11 +
// 20 + 30 gives 61, all in hex. In the last row mode 0x10 takes the XOR, 11 ^ 22 ^ 34 = 07, which
// overwrites what mask byte 08 left there; mask bytes 10 and 20 lie past the four-byte frame and
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, Transmit,
    ::testing::Values(TransmitCase{"no mask: sent as encoded", "", 0x20, "10 20 30 00"},
                      TransmitCase{"one mask byte, sum", "01", 0x20, "11 20 30 61"},
                      TransmitCase{"two mask bytes, sum", "01 02", 0x20, "11 22 30 63"},
                      TransmitCase{"two mask bytes, no checksum", "01 02", 0x00, "11 22 30 00"},
                      TransmitCase{"invalid class: mask in, checksum untouched", "01", 0x30,
                                   "11 20 30 00"},
                      TransmitCase{"mask over the checksum byte and past the frame",
                                   "01 02 04 08 10 20", 0x10, "11 22 34 07"}));

TEST(Execute, UnsentCommandsReturnMinusOne) {
  Instances made(cat({rec(104, ""), rec(3, "01")}));
  InstancePtr i = made.make();
  EXPECT_EQ(kxdll_execute(i.get(), 104, 0), -1);  // empty record
  EXPECT_EQ(kxdll_execute(i.get(), 80, 0), -1);   // code not served
  EXPECT_EQ(kxdll_execute(i.get(), 3, 5), -1);    // beyond the records
  EXPECT_TRUE(recorder().frames.empty());
  EXPECT_EQ(kxdll_execute(nullptr, 3, 0), -1);
  // The record for this command exists, so only the missing callback can make the call fail.
  i->sendFrame = nullptr;
  EXPECT_EQ(kxdll_execute(i.get(), 3, 0), -1);
}

// A frame longer than 128 bytes is cut, not refused: the call still returns 0.
TEST(Execute, LongNumberedRecordSendsItsFirst128Bytes) {
  Bytes payload(200, 0x5A);
  Instances made(rec(3, payload));
  InstancePtr i = made.make();
  ASSERT_EQ(kxdll_execute(i.get(), 3, 0), 0);
  ASSERT_EQ(recorder().frames.size(), 1u);
  EXPECT_EQ(recorder().frames[0].bytes.size(), 128u);
}

const Bytes kPelcoStyle = cat({rec(1, "10 00 20 00 00"), rec(64, "0F F0 00 FF"),
                               rec(102, "FF 00 00 07 00 00 00"), rec(70, "00 08 FF")});

// The argument lands in the sixth byte and the address in the second. Range 0x10 leaves the first
// byte out of the sum: 01 + 07 + 01 = 09, where counting FF as well would give 08.
TEST(Execute, GoToPresetOneAtTwoAddresses) {
  Instances made(kPelcoStyle);
  InstancePtr one = made.make(1, "<p><parameter name='address'>1</parameter></p>");
  InstancePtr two = made.make(2, "<p><parameter name='address'>2</parameter></p>");
  ASSERT_EQ(kxdll_execute(one.get(), 102, 1), 0);
  ASSERT_EQ(kxdll_execute(two.get(), 102, 1), 0);
  EXPECT_EQ(recorder().frameHex(),
            (std::vector<std::string>{"FF 01 00 07 00 01 09", "FF 02 00 07 00 01 0A"}));
}

// Both instances come from one model and start at address 1, so a mask shared between them would
// put 09 into the second frame too. The first sum is 09 + 07 + 01 = 11 in hex.
TEST(Execute, AddressChangeOnOneInstanceLeavesTheOtherAlone) {
  Instances made(kPelcoStyle);
  InstancePtr one = made.make(1, " <parameter name='address'>1</parameter>");
  InstancePtr two = made.make(2, " <parameter name='address'>1</parameter>");
  kx::setDeviceAddress(one.get(), 9);
  kxdll_execute(one.get(), 102, 1);
  kxdll_execute(two.get(), 102, 1);
  EXPECT_EQ(recorder().frameHex(),
            (std::vector<std::string>{"FF 09 00 07 00 01 11", "FF 01 00 07 00 01 09"}));
}

TEST(Execute, NoHeapAllocationPerCommand) {
  Instances made(kPelcoStyle);
  InstancePtr i = made.make(1, " <parameter name='address'>3</parameter>");
  // Room for the recorded frames is set aside before the count is taken; the loop sends 2000, two
  // in each round, as the third command finds no record.
  recorder().frames.reserve(4000);
  std::uint64_t before = kx::testing::allocationCount();
  for (int n = 0; n < 1000; ++n) {
    kxdll_execute(i.get(), 102, n % 256);
    kxdll_execute(i.get(), 70, n);
    kxdll_execute(i.get(), 3, 0);  // fails: no record
  }
  EXPECT_EQ(kx::testing::allocationCount(), before);
  EXPECT_EQ(recorder().frames.size(), 2000u);
}

TEST(Execute, FailedAddressChangeRefusesToSendUntilAnAddressIsSet) {
  // With a count-from-1 address field, no mask would mean device 1.
  Instances made(cat({rec(64, "8F F0 00 FF"), rec(32, "FF 00 00 00 00 00 00")}));
  // This address field sends one less than the address: 5 goes out as 04 and 7 as 06. Address 1
  // would be 00, the same as an unmasked frame.
  InstancePtr i = made.make(1, " <parameter name='address'>5</parameter>");
  ASSERT_EQ(kxdll_execute(i.get(), 32, 0), 0);
  // Makes the next allocation fail, so the address change cannot get its memory; passing 0
  // afterwards turns this off again.
  kx::testing::failAllocation(1);
  kx::setDeviceAddress(i.get(), 7);
  kx::testing::failAllocation(0);
  EXPECT_EQ(i->addressMask, nullptr);
  // A length of -1 marks the refused state, as distinct from having no mask. The mask for address
  // 5 is not kept, so commands cannot go on reaching the former device.
  EXPECT_EQ(i->addressMaskLength, -1);
  EXPECT_EQ(kxdll_execute(i.get(), 32, 0), -1);
  kx::setDeviceAddress(i.get(), 7);
  EXPECT_EQ(kxdll_execute(i.get(), 32, 0), 0);
  // Two frames for three commands: the refused one never reached the host.
  EXPECT_EQ(recorder().frameHex(),
            (std::vector<std::string>{"FF 04 00 00 00 00 00", "FF 06 00 00 00 00 00"}));
}

}  // namespace
