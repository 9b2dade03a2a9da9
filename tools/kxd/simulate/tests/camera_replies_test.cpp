// The replies of the simulated camera: which models send any (those whose
// frames are all VISCA messages), and the reply bytes for the items of a
// split stream, the camera's address in their first byte.
#include "simulate/camera_replies.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "kxdll/kxdll.h"
#include "sources.h"

namespace {

using kxsimtest::hex;

TEST(CameraReplies, OnlyModelsThatSendViscaMessagesReply) {
  struct Case {
    const char* stem;
    bool replies;
  };
  const Case cases[] = {
      {"visca", true}, {"pelco", false}, {"mux", false}, {"numbered", false}, {"table", false}};
  for (const Case& c : cases)
    for (const kxsimtest::FixtureSource& f : kxsimtest::kFixtureSources) {
      if (std::string(f.stem) != c.stem) continue;
      kxsimtest::StorePtr store = kxsimtest::storeFromSource(f.source);
      const kxsim::FrameDecoder decoder(store.get(), 1);
      EXPECT_EQ(kxsim::CameraReplies::forModel(decoder, 1) != nullptr, c.replies) << c.stem;
    }
}

// Of the shipped samples, the VISCA ones reply; the Pelco-D and Pelco-P
// models and the multiplexer stay silent.
TEST(CameraReplies, OfTheSamplesOnlyViscaReplies) {
  const std::string directory = KXD_SAMPLE_DESCRIPTORS_DIR;
  std::vector<std::string> models;
  for (const char** n = kxdll_getModelList(directory.c_str()); *n != nullptr; ++n)
    models.emplace_back(*n);
  ASSERT_FALSE(models.empty()) << directory;
  for (const std::string& model : models) {
    std::string error;
    std::unique_ptr<kxd::ModelInstance> m =
        kxsimtest::openModel(directory, model, std::nullopt, {0, nullptr, nullptr}, &error);
    ASSERT_NE(m, nullptr) << error;
    const kxsim::FrameDecoder decoder(m->store(), 1);
    EXPECT_EQ(kxsim::CameraReplies::forModel(decoder, 1) != nullptr, model.rfind("VISCA", 0) == 0)
        << model;
  }
}

// Replies for one stream, each item's joined, items apart by " | ".
std::string replies(std::optional<std::int32_t> address, const std::string& stream) {
  kxsimtest::StorePtr store = kxsimtest::storeFromSource(kxsimtest::kVisca);
  const kxsim::FrameDecoder decoder(store.get(), address);
  std::unique_ptr<kxsim::CameraReplies> camera = kxsim::CameraReplies::forModel(decoder, address);
  kxsim::FrameSplitter splitter(decoder);
  splitter.feed(hex(stream));
  std::string out;
  for (const kxsim::StreamItem& item : splitter.take(true)) {
    if (!out.empty()) out += " | ";
    for (const kxd::Bytes& r : camera->answer(item)) out += kxd::formatHex(r) + " ";
  }
  return out;
}

TEST(CameraReplies, AcknowledgeAndCompletionPerCommandErrorPerUnreadMessage) {
  struct Case {
    std::optional<std::int32_t> address;
    const char* stream;
    const char* replies;
  };
  const Case cases[] = {
      // Sockets 1 and 2 in turn.
      {1, "81 01 04 07 00 FF 81 01 04 07 23 FF 81 01 04 07 00 FF",
       "90 41 FF 90 51 FF  | 90 42 FF 90 52 FF  | 90 41 FF 90 51 FF "},
      // Camera 3 answers as B0; a message to camera 1 is not its to answer.
      {3, "83 01 04 07 00 FF 81 01 04 07 00 FF", "B0 41 FF B0 51 FF  | "},
      // A device that takes every address answers from the one addressed.
      {std::nullopt, "82 01 04 07 00 FF", "A0 41 FF A0 51 FF "},
      // Two unreadable messages in one run of skipped bytes: two errors,
      // each from the camera its header names (else the device's own).
      {2, "85 77 FF 12 FF", "D0 60 02 FF A0 60 02 FF "},
  };
  for (const Case& c : cases) EXPECT_EQ(replies(c.address, c.stream), c.replies) << c.stream;
}

}  // namespace
