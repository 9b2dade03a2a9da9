// VISCA over IP lines against a small fake camera (a UDP socket the test
// answers from): RESET first, the header and sequence numbers, replies
// matched to their message, error replies, a lost reply, a stranger's
// sequence number, and frames that are not VISCA messages.
#include <gtest/gtest.h>

#include "events.h"
#include "line/line.h"
#include "line/visca_ip.h"
#include "peers.h"

namespace kxline::testing {
namespace {

// A camera on a UDP port of this machine; the test says what it answers.
class FakeCamera {
 public:
  int port() const { return socket_.port(); }
  // The next datagram, split into its header fields and payload.
  std::optional<viscaip::Message> next(std::chrono::milliseconds wait = kWait) {
    last_ = socket_.receive(wait);
    return viscaip::decode(last_.data(), last_.size());
  }
  const Bytes& lastDatagram() const { return last_; }
  void reply(std::uint32_t sequence, const Bytes& payload,
             viscaip::PayloadType type = viscaip::PayloadType::viscaReply) {
    socket_.answer(viscaip::encode({static_cast<std::uint16_t>(type), sequence, payload}));
  }
  // Takes the RESET the line opens with and acknowledges it.
  void acceptReset() {
    std::optional<viscaip::Message> reset = next();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->type, static_cast<std::uint16_t>(viscaip::PayloadType::controlCommand));
    EXPECT_EQ(reset->payload, Bytes{viscaip::kControlReset});
    reply(reset->sequence, {viscaip::kControlAcknowledge}, viscaip::PayloadType::controlReply);
  }

 private:
  UdpPeer socket_;
  Bytes last_;
};

LineAddress viscaLine(int port) {
  LineAddress target;
  target.kind = LineAddress::Kind::ViscaIp;
  target.host = "127.0.0.1";
  target.port = std::to_string(port);
  return target;
}

TEST(ViscaIpLine, OpensWithResetThenNumbersEachMessageFromZero) {
  FakeCamera camera;
  Events events;
  Line line(viscaLine(camera.port()), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  std::optional<viscaip::Message> reset = camera.next();
  ASSERT_TRUE(reset);
  EXPECT_EQ(camera.lastDatagram(), (Bytes{0x02, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0x01}))
      << "control command, length 1, sequence 0, RESET";
  camera.reply(0, {0x01}, viscaip::PayloadType::controlReply);

  const Bytes messages[] = {
      {0x81, 0x01, 0x06, 0x01, 0x18, 0x14, 0x03, 0x01, 0xFF},  // pan-tilt drive
      {0x81, 0x09, 0x04, 0x47, 0xFF},                          // zoom position inquiry
      {0x81, 0x01, 0x04, 0x3F, 0x02, 0x05, 0xFF},              // preset recall
  };
  const Bytes expectedHeaders[] = {
      {0x01, 0x00, 0x00, 0x09, 0, 0, 0, 0},
      {0x01, 0x10, 0x00, 0x05, 0, 0, 0, 1},
      {0x01, 0x00, 0x00, 0x07, 0, 0, 0, 2},
  };
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(line.send(messages[i].data(), messages[i].size()).queued);
    std::optional<viscaip::Message> m = camera.next();
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(Bytes(camera.lastDatagram().begin(), camera.lastDatagram().begin() + 8),
              expectedHeaders[i])
        << "message " << i;
    EXPECT_EQ(m->payload, messages[i]);
    camera.reply(m->sequence, {0x90, 0x41, 0xFF});
    camera.reply(m->sequence, {0x90, 0x51, 0xFF});
  }
  EXPECT_TRUE(line.flush(std::chrono::seconds(3))) << "every message was answered";
  EXPECT_EQ(line.counts().retried, 0u);
}

TEST(ViscaIpLine, AnErrorReplyIsReportedWithTheMessageItAnswers) {
  struct Case {
    std::uint8_t code;
    const char* meaning;
  } cases[] = {
      {viscaip::kErrorSyntax, "syntax error"},
      {viscaip::kErrorBufferFull, "command buffer full"},
      {viscaip::kErrorCancelled, "command cancelled"},
      {viscaip::kErrorNotExecutable, "command not executable"},
  };
  for (const Case& c : cases) {
    FakeCamera camera;
    Events events;
    Line line(viscaLine(camera.port()), {}, events.handler());
    ASSERT_EQ(line.start(), "");
    camera.acceptReset();
    const Bytes fine = {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF};
    const Bytes refused = {0x81, 0x01, 0x04, 0x3F, 0x02, 0x7F, 0xFF};
    line.send(fine.data(), fine.size());
    line.send(refused.data(), refused.size());
    std::optional<viscaip::Message> first = camera.next();
    std::optional<viscaip::Message> second = camera.next();
    ASSERT_TRUE(first && second);
    // Answered out of order: matching goes by sequence number.
    camera.reply(second->sequence, {0x90, 0x61, c.code, 0xFF});
    camera.reply(first->sequence, {0x90, 0x41, 0xFF});
    camera.reply(first->sequence, {0x90, 0x51, 0xFF});
    auto error = events.waitFor(kindIs(LineEvent::Kind::DeviceError));
    ASSERT_TRUE(error) << c.meaning;
    EXPECT_EQ(error->frame, refused) << c.meaning;
    EXPECT_NE(error->message.find(c.meaning), std::string::npos) << error->message;
    EXPECT_NE(error->message.find(hexText(refused)), std::string::npos) << error->message;
    EXPECT_TRUE(line.flush(std::chrono::seconds(3)));
    for (const LineEvent& e : events.all())
      if (e.kind == LineEvent::Kind::DeviceError) {
        EXPECT_EQ(e.frame, refused);
      }
  }
}

TEST(ViscaIpLine, AMessageWithoutReplyIsSentAgainThenReported) {
  FakeCamera camera;
  Events events;
  LineOptions options;
  options.replyTimeout = std::chrono::milliseconds(100);
  options.retries = 2;
  Line line(viscaLine(camera.port()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  camera.acceptReset();
  const Bytes lost = {0x81, 0x01, 0x06, 0x04, 0xFF};
  line.send(lost.data(), lost.size());
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<viscaip::Message> m = camera.next();
    ASSERT_TRUE(m) << "attempt " << attempt;
    EXPECT_EQ(m->sequence, 0u) << "sent again under its own sequence number";
    EXPECT_EQ(m->payload, lost);
  }
  auto given = events.waitFor(kindIs(LineEvent::Kind::NoReply));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->frame, lost);
  EXPECT_NE(given->message.find("3 tries"), std::string::npos) << given->message;
  EXPECT_FALSE(camera.next(std::chrono::milliseconds(300))) << "no fourth try";
  EXPECT_EQ(line.counts().retried, 2u);
}

TEST(ViscaIpLine, AReplyForAnUnknownSequenceIsIgnoredAndCounted) {
  FakeCamera camera;
  Events events;
  Line line(viscaLine(camera.port()), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  camera.acceptReset();
  const Bytes message = {0x81, 0x01, 0x04, 0x00, 0x02, 0xFF};
  line.send(message.data(), message.size());
  std::optional<viscaip::Message> m = camera.next();
  ASSERT_TRUE(m);
  camera.reply(m->sequence + 40, {0x90, 0x61, viscaip::kErrorSyntax, 0xFF});
  camera.reply(m->sequence, {0x90, 0x41, 0xFF});
  camera.reply(m->sequence, {0x90, 0x51, 0xFF});
  ASSERT_TRUE(line.flush(std::chrono::seconds(3)));
  ASSERT_TRUE(events.waitFor([](const LineEvent& e) {
    return e.kind == LineEvent::Kind::Reply && e.message == "completed";
  }));
  EXPECT_EQ(line.counts().unknownReplies, 1u);
  for (const LineEvent& e : events.all()) {
    EXPECT_NE(e.kind, LineEvent::Kind::DeviceError) << "the stranger's error was reported";
  }
}

TEST(ViscaIpLine, FramesThatAreNotViscaMessagesAreRefused) {
  FakeCamera camera;
  Events events;
  Line line(viscaLine(camera.port()), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  camera.acceptReset();
  const Bytes refused[] = {
      {0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25},  // a Pelco-D frame
      {0x81, 0x01, 0x06},                          // no FF at the end
      {0x81, 0xFF},                                // too short
      Bytes(17, 0x81),                             // too long
  };
  for (const Bytes& frame : refused) {
    const SendResult r = line.send(frame.data(), frame.size());
    EXPECT_FALSE(r.queued) << hexText(frame);
    EXPECT_NE(r.status.find("not a VISCA message"), std::string::npos) << r.status;
  }
  EXPECT_FALSE(camera.next(std::chrono::milliseconds(200))) << "nothing refused reached the camera";
}

}  // namespace
}  // namespace kxline::testing

namespace kxline::testing {
namespace {

// A host that waits for completions (kxd drive at its end) waits past the
// acknowledgement until the completion or the error reply comes, and no
// longer than it asked to when neither does.
TEST(ViscaIpLine, FlushUntilCompletedWaitsForTheCompletion) {
  FakeCamera camera;
  Events events;
  Line line(viscaLine(camera.port()), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  camera.acceptReset();
  const Bytes recall = {0x81, 0x01, 0x04, 0x3F, 0x02, 0x05, 0xFF};
  ASSERT_TRUE(line.send(recall.data(), recall.size()).queued);
  std::optional<viscaip::Message> m = camera.next();
  ASSERT_TRUE(m);
  camera.reply(m->sequence, {0x90, 0x41, 0xFF});
  EXPECT_TRUE(line.flush(std::chrono::seconds(3))) << "acknowledged";
  EXPECT_FALSE(line.flush(std::chrono::milliseconds(300), Line::Until::Completed))
      << "not completed yet";
  camera.reply(m->sequence, {0x90, 0x51, 0xFF});
  EXPECT_TRUE(line.flush(std::chrono::seconds(3), Line::Until::Completed));

  // An error reply after the acknowledgement ends the wait too.
  ASSERT_TRUE(line.send(recall.data(), recall.size()).queued);
  m = camera.next();
  ASSERT_TRUE(m);
  camera.reply(m->sequence, {0x90, 0x41, 0xFF});
  camera.reply(m->sequence, {0x90, 0x61, viscaip::kErrorCancelled, 0xFF});
  EXPECT_TRUE(line.flush(std::chrono::seconds(3), Line::Until::Completed));
}

}  // namespace
}  // namespace kxline::testing
