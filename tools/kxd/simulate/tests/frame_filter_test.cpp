// The quick test before decoding changes no decoding: for every sample and
// fixture, at several address settings, the frames the library sends and
// those frames damaged (a bit flipped, the last byte changed, the address
// changed), and random bytes, decode exactly as the whole decoding does.
#include "simulate/frame_filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "fixture.h"
#include "kxdll/kxdll.h"
#include "simulate/decoder.h"

namespace {

using kxsim::Decoding;

std::set<kxd::Bytes>& sent() {
  static std::set<kxd::Bytes> frames;
  return frames;
}

extern "C" void keepFrame(std::uint32_t, unsigned char* frame, int length) {
  sent().emplace(frame, frame + length);
}

extern "C" void dropValue(std::uint32_t, const char*, const char*) {}

// What the library sends for a spread of calls at these addresses.
std::set<kxd::Bytes> framesOf(const std::string& directory, const std::string& model) {
  sent().clear();
  for (std::optional<std::int32_t> address :
       {std::optional<std::int32_t>(), std::optional<std::int32_t>(1),
        std::optional<std::int32_t>(2), std::optional<std::int32_t>(7)}) {
    std::string error;
    std::unique_ptr<kxd::ModelInstance> m =
        kxsimtest::openModel(directory, model, address, {1, keepFrame, dropValue}, &error);
    if (!m) continue;
    for (int code = 0; code <= 110; ++code)
      for (int argument : {-1, 0, 1, 2, 3, 5, 9, 10, 16, 17, 42, 99, 127, 200, 255, 1000})
        kxdll_execute(m->instance(), code, argument);
    for (int pan : {-100, -37, -1, 0, 1, 50, 100})
      for (int tilt : {-100, -20, 0, 3, 100})
        for (int zoom : {-100, 0, 60}) kxdll_movePtz(m->instance(), pan, tilt, zoom);
  }
  return sent();
}

void expectSameDecoding(const kxsim::FrameDecoder& decoder, const kxd::Bytes& bytes,
                        const std::string& model) {
  const Decoding quick = decoder.decode(bytes.data(), bytes.size());
  const Decoding whole = decoder.decodeUnfiltered(bytes.data(), bytes.size());
  const std::string what = model + ": " + kxd::formatHex(bytes);
  EXPECT_EQ(quick.status, whole.status) << what;
  EXPECT_EQ(quick.frame, whole.frame) << what;
  EXPECT_EQ(quick.address, whole.address) << what;
  EXPECT_EQ(quick.calls, whole.calls) << what;
  EXPECT_EQ(quick.expectedChecksum, whole.expectedChecksum) << what;
}

void checkModelsIn(const std::string& directory) {
  ASSERT_TRUE(std::filesystem::is_directory(directory)) << directory;
  std::mt19937 random(7);
  // Opening a model lists the directory again: take the names first.
  std::vector<std::string> models;
  for (const char** n = kxdll_getModelList(directory.c_str()); *n != nullptr; ++n)
    models.emplace_back(*n);
  ASSERT_FALSE(models.empty()) << directory;
  for (const std::string& model : models) {
    const std::set<kxd::Bytes> frames = framesOf(directory, model);
    EXPECT_FALSE(frames.empty()) << model;
    std::string error;
    std::unique_ptr<kxd::ModelInstance> m =
        kxsimtest::openModel(directory, model, std::nullopt, {0, nullptr, nullptr}, &error);
    ASSERT_NE(m, nullptr) << error;
    for (std::optional<std::int32_t> own :
         {std::optional<std::int32_t>(), std::optional<std::int32_t>(1)}) {
      const kxsim::FrameDecoder decoder(m->store(), own);
      for (const kxd::Bytes& frame : frames) {
        expectSameDecoding(decoder, frame, model);
        for (int k = 0; k < 6; ++k) {
          kxd::Bytes damaged = frame;
          const std::size_t at = random() % damaged.size();
          damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (1u << (random() % 8)));
          expectSameDecoding(decoder, damaged, model);
          damaged = frame;
          damaged.back() = static_cast<std::uint8_t>(random());
          expectSameDecoding(decoder, damaged, model);
          damaged = frame;
          damaged.front() = static_cast<std::uint8_t>(random());
          expectSameDecoding(decoder, damaged, model);
        }
      }
      for (std::int32_t length : decoder.frameLengths())
        for (int k = 0; k < 200; ++k) {
          kxd::Bytes noise(static_cast<std::size_t>(length));
          for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
          expectSameDecoding(decoder, noise, model);
        }
    }
  }
}

TEST(FrameFilter, SamplesDecodeAsWithoutIt) {
  checkModelsIn(KXD_SAMPLE_DESCRIPTORS_DIR);
}

TEST(FrameFilter, FixturesDecodeAsWithoutIt) {
  checkModelsIn(kxsimtest::fixtureDirectory());
}

// The values a position may hold: a shape's fixed bits must be there, its
// variable ones may be anything, and the address block and a checksum's
// byte hold anything.
TEST(FrameFilter, FixedBitsVariableBitsAddressBlockAndChecksum) {
  kxsim::FrameFilter filter(1, true);
  filter.add({kxsimtest::hex("80 01 04 07 00 FF"), kxsimtest::hex("00 00 00 00 0F 00")});
  struct Case {
    const char* bytes;
    bool may;
  };
  const Case cases[] = {
      {"80 01 04 07 00 FF", true},  {"3C 01 04 07 0A 12", true},  // first and last: anything
      {"80 01 04 07 1A FF", false},                               // a fixed bit of byte 4
      {"80 01 05 07 00 FF", false}, {"80 01 04 07 00", false},    // another length
  };
  for (const Case& c : cases) {
    const kxd::Bytes b = kxsimtest::hex(c.bytes);
    EXPECT_EQ(filter.mayBe(b.data(), b.size()), c.may) << c.bytes;
  }
}

}  // namespace
