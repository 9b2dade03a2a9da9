// Template frames sent with an address mask get their checksum once, after
// the mask, instead of once in the encoder and again after the mask. The
// frames must be the same as the two-step way gives: the encoder's frame
// with its checksum, the mask ORed in, the checksum written again. Every
// checksum class and form, with and without the bit-7 clear, over masks
// that reach the checksum byte and masks that do not.
#include <gtest/gtest.h>

#include <string>

#include "descriptor/catalogue.h"
#include "driver/parameters.h"
#include "encoding/axis_record.h"
#include "encoding/command.h"
#include "encoding/ptz.h"
#include "encoding/settings.h"
#include "kxdll/kxdll.h"
#include "support/descriptor_builder.h"
#include "support/host.h"
#include "support/temp_dir.h"

using namespace kxtest;

namespace {

// The two-step way, for an instance's store and mask.
std::string twoStep(const DriverInstance* i, Bytes frame, int n) {
  if (n <= 0) return "none";
  frame.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < i->addressMaskLength && k < n; ++k) frame[k] |= i->addressMask[k];
  kx::applyChecksum(i->store, frame.data(), n);
  return toHex(frame);
}

std::string sent(int result) {
  if (result != 0) return recorder().frames.empty() ? "none" : "sent, yet failed";
  return recorder().frames.size() == 1 ? toHex(recorder().frames[0].bytes) : "not one frame";
}

TEST(TransmitChecksum, MaskedTemplateFramesEqualTheTwoStepWay) {
  TempDir dir;
  int compared = 0;
  // Address fields: one byte at the frame's start, and a span that covers
  // the whole 4-byte frame so that the mask reaches its checksum byte.
  const char* const addressFields[] = {"0F F8 FF", "0F E0 FF FF FF FF"};
  const char* const ranges[] = {"00", "10", "11", "21", "F0"};
  for (const char* field : addressFields) {
    for (const char* range : ranges) {
      for (int checksumClass : {0, 1, 2, 3}) {
        for (int form = 0; form < 8; ++form) {
          const int mode = checksumClass << 4 | form;
          const Bytes settings = cat({hex(range), Bytes{0x00, static_cast<std::uint8_t>(mode)}});
          kx::resetCatalogue();
          dir.write("m.kxd",
                    cat({nameRec("M"), rec(1, settings), rec(64, field), rec(102, "81 02 03 F4"),
                         rec(70, "00 08 FF"), rec(4, "90 00 00 C7"),
                         rec(48, axis({0, 100, 0, 63}, 8, 16, "3F", "04", "", "02"))}));
          InstancePtr i(kxdll_init(1, "M", "<parameter name='address'>165</parameter>", recordFrame,
                                   recordValue, dir.path().c_str()));
          ASSERT_NE(i, nullptr);
          ASSERT_NE(i->addressMask, nullptr);
          const std::string where =
              std::string(field) + " range " + range + " mode " + std::to_string(mode);
          for (int preset : {0, 1, 77, 255}) {
            Bytes frame(128);
            const int n = kx::encodeCommand(i->store, 70, preset, frame.data(), 128);
            recorder().clear();
            EXPECT_EQ(sent(kxdll_execute(i.get(), 70, preset)), twoStep(i.get(), frame, n))
                << where << " preset " << preset;
            ++compared;
          }
          for (int pan : {-100, -1, 0, 37}) {
            Bytes frame(64);
            const int n = kx::encodePtzFrame(i->store, pan, 0, 0, frame.data(), 64);
            recorder().clear();
            EXPECT_EQ(sent(kxdll_movePtz(i.get(), pan, 0, 0)), twoStep(i.get(), frame, n))
                << where << " pan " << pan;
            ++compared;
          }
        }
      }
    }
  }
  kx::resetCatalogue();
  EXPECT_EQ(compared, 2 * 5 * 4 * 8 * 8);
}

}  // namespace
