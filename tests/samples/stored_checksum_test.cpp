// Frames that the samples store whole (fixed, speed, numbered and panel
// button commands) go out unchanged when no address is set, so each must
// carry the right checksum for address 00: the Pelco-D sum of bytes 1 to 5,
// the Pelco-P XOR of bytes 0 to 6, the Samsung sums inverted (Samsung-T
// bytes 1 to 8, the Samsung protocol of the SHR-3010 bytes 1 to 7) and the
// EverFocus sum of bytes 0 to 4 masked with 7F.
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
  for (int code : {19, 20, 21, 22})
    for (int speed : {-100, -50, 0, 50, 100}) add(device.run(execute(code, speed)));
  for (int code : {32, 40, 41, 42, 43, 102, 103}) add(device.run(execute(code, 0)));
  for (const PanelElement& e : device.elements()) {
    add(device.run(press(e.label.c_str())));
    add(device.run(release(e.label.c_str())));
  }
  std::vector<Bytes> out;
  for (const std::string& f : sent) out.push_back(hex(f));
  return out;
}

std::uint8_t sum(const Bytes& f, std::size_t first, std::size_t last) {
  std::uint8_t s = 0;
  for (std::size_t i = first; i <= last; ++i) s = static_cast<std::uint8_t>(s + f[i]);
  return s;
}

std::uint8_t pelcoD(const Bytes& f) {
  return sum(f, 1, 5);
}
std::uint8_t pelcoP(const Bytes& f) {
  return static_cast<std::uint8_t>(f[0] ^ f[1] ^ f[2] ^ f[3] ^ f[4] ^ f[5] ^ f[6]);
}
std::uint8_t samsungT(const Bytes& f) {
  return static_cast<std::uint8_t>(~sum(f, 1, 8));
}
std::uint8_t samsungProtocol(const Bytes& f) {
  return static_cast<std::uint8_t>(0xFF - sum(f, 1, 7));
}
std::uint8_t everFocus(const Bytes& f) {
  return static_cast<std::uint8_t>(sum(f, 0, 4) & 0x7F);
}

struct StoredCase {
  const char* model;
  std::size_t length;
  std::size_t minimumFrames;
  Bytes fixed;  // the bytes every frame starts with: sync or start, address 00
  std::uint8_t (*checksum)(const Bytes& frame);
};

const StoredCase kCases[] = {
    {"Pelco-D", 7, 40, {0xFF, 0x00}, pelcoD},
    {"Pelco-P", 8, 40, {0xA0, 0x00}, pelcoP},
    {"Samsung-T", 11, 50, {0xA0, 0x00, 0x00}, samsungT},
    {"Samsung SHR-3010", 9, 11, {0xA0, 0x00, 0x00, 0x0A}, samsungProtocol},
    {"EverFocus EDSR", 6, 20, {0x85, 0x00, 0x00, 0x4B}, everFocus},
};

TEST(StoredChecksum, EveryStoredFrameCarriesItsChecksum) {
  for (const StoredCase& c : kCases) {
    SCOPED_TRACE(c.model);
    SampleDevice device(c.model, kNoAddress);
    const std::vector<Bytes> frames = everyFrame(device);
    EXPECT_GE(frames.size(), c.minimumFrames);
    for (const Bytes& f : frames) {
      ASSERT_EQ(f.size(), c.length) << toHex(f);
      EXPECT_EQ(Bytes(f.begin(), f.begin() + static_cast<long>(c.fixed.size())), c.fixed)
          << toHex(f);
      EXPECT_EQ(f.back(), c.checksum(f)) << toHex(f);
    }
  }
}

}  // namespace
