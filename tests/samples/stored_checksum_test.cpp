// Frames that the Pelco samples store whole (fixed, speed, numbered and
// panel button commands) go out unchanged when no address is set, so each
// must carry the right checksum for address byte 00: the Pelco-D sum of
// bytes 1 to 5, the Pelco-P XOR of bytes 0 to 6.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_device.h"

using namespace kxtest;

namespace {

// Every frame the host can make the device send: the host codes the samples
// serve and every panel button, pressed and released.
std::vector<Bytes> everyFrame(const SampleDevice& device) {
  std::vector<std::string> sent;
  auto add = [&sent](const std::vector<std::string>& frames) {
    sent.insert(sent.end(), frames.begin(), frames.end());
  };
  for (int code : {19, 20, 21})
    for (int speed : {-100, 0, 100}) add(device.run(execute(code, speed)));
  for (int code : {32, 102, 103}) add(device.run(execute(code, 0)));
  for (const PanelElement& e : device.elements()) {
    add(device.run(press(e.label.c_str())));
    add(device.run(release(e.label.c_str())));
  }
  std::vector<Bytes> out;
  for (const std::string& f : sent) out.push_back(hex(f));
  return out;
}

TEST(StoredChecksum, PelcoDFramesCarryTheirSum) {
  SampleDevice device("Pelco-D", kNoAddress);
  const std::vector<Bytes> frames = everyFrame(device);
  EXPECT_GT(frames.size(), 40u);
  for (const Bytes& f : frames) {
    ASSERT_EQ(f.size(), 7u) << toHex(f);
    EXPECT_EQ(f[0], 0xFF) << toHex(f);
    EXPECT_EQ(f[1], 0x00) << toHex(f);
    EXPECT_EQ(f[6], static_cast<std::uint8_t>(f[1] + f[2] + f[3] + f[4] + f[5])) << toHex(f);
  }
}

TEST(StoredChecksum, PelcoPFramesCarryTheirXor) {
  SampleDevice device("Pelco-P", kNoAddress);
  const std::vector<Bytes> frames = everyFrame(device);
  EXPECT_GT(frames.size(), 40u);
  for (const Bytes& f : frames) {
    ASSERT_EQ(f.size(), 8u) << toHex(f);
    EXPECT_EQ(f[0], 0xA0) << toHex(f);
    EXPECT_EQ(f[6], 0xAF) << toHex(f);
    EXPECT_EQ(f[7], f[0] ^ f[1] ^ f[2] ^ f[3] ^ f[4] ^ f[5] ^ f[6]) << toHex(f);
  }
}

}  // namespace
