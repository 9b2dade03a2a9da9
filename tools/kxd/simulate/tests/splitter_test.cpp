// Splitting byte streams: the longest frame at each position, damaged
// frames reported whole, noise skipped and reported, and bytes that may
// still be a frame's start kept until the stream pauses.
#include "simulate/splitter.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "sources.h"

namespace {

using kxsimtest::hex;

// One line per item: "ok exec 3 1", "skipped 99 98", "bad checksum ...".
std::vector<std::string> describe(const std::vector<kxsim::StreamItem>& items) {
  std::vector<std::string> out;
  for (const kxsim::StreamItem& item : items) {
    // A skipped run has no decoding worth printing, so the item ends here.
    if (item.skipped) {
      out.push_back("skipped " + kxd::formatHex(item.skippedBytes));
      continue;
    }
    const kxsim::Decoding& d = item.decoding;
    std::string s = kxsim::statusName(d.status);
    // Only the first call is printed, so a frame that several calls could have sent still gives
    // one line.
    if (!d.calls.empty()) s += " " + kxsim::formatCall(d.calls.front());
    if (d.address) s += " @" + std::to_string(*d.address);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> split(const char* source, std::optional<std::int32_t> address,
                               const std::string& stream) {
  // The decoder gets a raw pointer, so the store is declared first and destroyed last.
  kxsimtest::StorePtr store = kxsimtest::storeFromSource(source);
  const kxsim::FrameDecoder decoder(store.get(), address);
  kxsim::FrameSplitter splitter(decoder);
  splitter.feed(hex(stream));
  // Passing true says the stream has paused, so an unfinished tail comes out as skipped bytes and
  // isn't held back.
  return describe(splitter.take(true));
}

// A0 00 is record 1 and also record 3 of code 104; the line shows the first.
TEST(Splitter, LongestFrameFirst) {
  // 31 is a frame and so is 32 33; 32 alone is none.
  EXPECT_EQ(split(kxsimtest::kNumbered, std::nullopt, "31 32 33 31 B0 01 A0 00"),
            (std::vector<std::string>{"ok exec 3 0", "ok exec 3 1", "ok exec 3 0", "ok exec 101 0",
                                      "ok exec 104 1"}));
}

TEST(Splitter, NoiseIsSkippedAndTheSplitFallsBackIntoStep) {
  // The first frame's checksum is 01+07+05 = 0D. Of the two FFs after it, only the second starts a
  // seven-byte frame with a matching sum, so the first is noise. In the last frame pan speed 3F is
  // 63, the top of the output range, hence 100.
  EXPECT_EQ(split(kxsimtest::kPelco, 1,
                  "00 13 FF 01 00 07 00 05 0D FF FF 01 00 00 00 00 01 FF 01 00 02 3F 00 42 77"),
            (std::vector<std::string>{"skipped 00 13", "ok exec 102 5 @1", "skipped FF",
                                      "ok ptz 0 0 0 @1", "ok ptz 100 0 0 @1", "skipped 77"}));
}

TEST(Splitter, DamagedFramesAreReportedWhole) {
  // The first frame should end in 0D, so 0E is a bad checksum. For address 2 the sum is 0E, so the
  // second frame is intact but not for this decoder, which listens at 1.
  EXPECT_EQ(
      split(kxsimtest::kPelco, 1, "FF 01 00 07 00 05 0E FF 02 00 07 00 05 0E FF 01 00 07 00 05 0D"),
      (std::vector<std::string>{"bad checksum exec 102 5 @1", "other address exec 102 5 @2",
                                "ok exec 102 5 @1"}));
}

TEST(Splitter, FramesOfSeveralLengthsAndAddresses) {
  // With no address given to the decoder, frames for 1, 2 and 7 all decode as ok. The lone 01
  // lacks the template's high bit 80 and starts no frame.
  EXPECT_EQ(split(kxsimtest::kNibbleAddress, std::nullopt,
                  "81 01 04 38 02 FF 82 01 06 01 FF 01 87 01 06 01 FF"),
            (std::vector<std::string>{"ok exec 33 0 @1", "ok exec 32 0 @2", "skipped 01",
                                      "ok exec 32 0 @7"}));
}

TEST(Splitter, BytesThatMayStartAFrameWaitForMore) {
  kxsimtest::StorePtr store = kxsimtest::storeFromSource(kxsimtest::kPelco);
  const kxsim::FrameDecoder decoder(store.get(), 1);
  kxsim::FrameSplitter splitter(decoder);
  splitter.feed(hex("FF 01 00 07"));
  // Four of seven bytes match so far, so nothing is reported and all four stay pending.
  EXPECT_TRUE(splitter.take(false).empty());
  EXPECT_EQ(splitter.pending(), 4u);
  // Three bytes complete the held frame; FF 01 may begin the next.
  splitter.feed(hex("00 05 0D FF 01"));
  EXPECT_EQ(describe(splitter.take(false)), (std::vector<std::string>{"ok exec 102 5 @1"}));
  EXPECT_EQ(splitter.pending(), 2u);
  // The stream pauses: what is left is no frame.
  EXPECT_EQ(describe(splitter.take(true)), (std::vector<std::string>{"skipped FF 01"}));
  EXPECT_EQ(splitter.pending(), 0u);
}

}  // namespace
