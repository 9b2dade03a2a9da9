// A frame handed to deliver() is written or its caller hears why not: a
// line that is down, a peer that went away, a peer that stopped reading.
// A frame given up on never goes out later.
#include <gtest/gtest.h>

#include <thread>

#include "events.h"
#include "line/line.h"
#include "peers.h"

namespace kxline::testing {
namespace {

using std::chrono::milliseconds;

LineAddress tcpLine(int port) {
  LineAddress target;
  target.kind = LineAddress::Kind::Tcp;
  target.host = "127.0.0.1";
  target.port = std::to_string(port);
  return target;
}

const std::uint8_t kFrame[] = {0xFF, 0x01, 0x00, 0x02, 0x1F, 0x00, 0x22};

TEST(LineDeliver, AWrittenFrameIsReportedWrittenAndArrives) {
  TcpPeer peer;
  Events events;
  Line line(tcpLine(peer.port()), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer.accept());
  const DeliverResult r = line.deliver(kFrame, sizeof kFrame, "", milliseconds(1000));
  EXPECT_TRUE(r.written) << r.status;
  EXPECT_EQ(readBytes(peer.client(), sizeof kFrame), Bytes(kFrame, kFrame + sizeof kFrame));
}

TEST(LineDeliver, LineNoneOnlyLogsAndThatCountsAsDone) {
  Line line(LineAddress{}, {}, nullptr);
  ASSERT_EQ(line.start(), "");
  const DeliverResult r = line.deliver(kFrame, sizeof kFrame, "", milliseconds(100));
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.status, "logged");
}

TEST(LineDeliver, ALineThatNeverCameUpRefusesAtOnceAndSaysWhy) {
  int port;
  { port = TcpPeer().port(); }  // a port nobody listens on now
  Events events;
  Line line(tcpLine(port), {}, events.handler());
  EXPECT_NE(line.start(), "");
  const auto began = std::chrono::steady_clock::now();
  const DeliverResult r = line.deliver(kFrame, sizeof kFrame, "", milliseconds(1000));
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.status.find("down"), std::string::npos) << r.status;
  EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(500))
      << "a line known to be down answers without waiting";
}

TEST(LineDeliver, APeerGoneIsReportedAndNothingIsReplayedWhenItReturns) {
  auto peer = std::make_unique<TcpPeer>();
  const int port = peer->port();
  Events events;
  LineOptions options;
  options.firstRetry = milliseconds(300);
  options.longestRetry = milliseconds(300);
  Line line(tcpLine(port), options, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer->accept());
  peer->closeAll();
  ASSERT_TRUE(events.waitFor(stateIs(LineState::Kind::Down)));
  peer.reset();  // nobody listens: every reopening fails

  int refused = 0;
  for (int i = 0; i < 10; ++i) {
    const DeliverResult r = line.deliver(kFrame, sizeof kFrame, "", milliseconds(500));
    if (!r.written) ++refused;
    EXPECT_FALSE(r.written) << "try " << i << ": " << r.status;
    std::this_thread::sleep_for(milliseconds(40));
  }
  EXPECT_EQ(refused, 10);

  peer = std::make_unique<TcpPeer>(port);
  ASSERT_TRUE(peer->accept(std::chrono::seconds(5)));
  ASSERT_TRUE(events.waitFor(stateIs(LineState::Kind::Up)));
  const std::uint8_t fresh[] = {0xA0, 0x55, 0xAF};
  ASSERT_TRUE(line.deliver(fresh, sizeof fresh, "", milliseconds(1000)).written);
  EXPECT_EQ(readBytes(peer->client(), sizeof fresh + sizeof kFrame, milliseconds(500)),
            Bytes(fresh, fresh + sizeof fresh))
      << "only the frame sent after the line came back arrives";
}

TEST(LineDeliver, APeerThatStopsReadingGivesAFailureNotAHang) {
  TcpPeer peer;
  peer.setReceiveBuffer(4096);
  Events events;
  LineOptions options;
  options.writeTimeout = milliseconds(200);
  Line line(tcpLine(peer.port()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer.accept());
  const Bytes big(64 * 1024, 0x55);
  bool failed = false;
  std::string status;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 200 && !failed; ++i) {
    const DeliverResult r = line.deliver(big.data(), big.size(), "", milliseconds(100));
    failed = !r.written;
    status = r.status;
  }
  ASSERT_TRUE(failed) << "a peer that reads nothing cannot take every frame";
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_FALSE(status.empty());
}

TEST(LineDeliver, AFrameNotTakenInTimeIsWithdrawnAndNeverWrittenLate) {
  TcpPeer peer;
  Events events;
  LineOptions options;
  options.writeTimeout = milliseconds(2000);
  Line line(tcpLine(peer.port()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer.accept());
  // A zero wait: whatever the writer has not yet taken is given up.
  int withdrawn = 0;
  for (int i = 0; i < 50; ++i) {
    const std::uint8_t frame[] = {0xB0, static_cast<std::uint8_t>(i), 0xBF};
    const DeliverResult r = line.deliver(frame, sizeof frame, "", milliseconds(0));
    if (!r.written) {
      ++withdrawn;
      EXPECT_NE(r.status.find("not written within"), std::string::npos) << r.status;
    }
  }
  ASSERT_TRUE(line.flush(milliseconds(1000)));
  const Bytes got = readBytes(peer.client(), 3 * 50, milliseconds(300));
  EXPECT_EQ(got.size(), 3u * (50 - withdrawn)) << "a withdrawn frame went out anyway";
}

}  // namespace
}  // namespace kxline::testing
