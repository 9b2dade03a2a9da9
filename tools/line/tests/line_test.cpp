// The line writer against real peers: bytes whole and in order on every
// kind, a serial line's settings, a peer that goes and comes back, a peer
// that never reads, and several writers sharing one line.
#include "line/line.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <thread>

#include "events.h"
#include "peers.h"

namespace kxline::testing {
namespace {

LineAddress socketLine(LineAddress::Kind kind, int port) {
  LineAddress target;
  target.kind = kind;
  target.host = "127.0.0.1";
  target.port = std::to_string(port);
  return target;
}

LineAddress serialLine(const std::string& device) {
  LineAddress target;
  target.kind = LineAddress::Kind::Serial;
  target.device = device;
  return target;
}

// Frames of 1 to 40 bytes whose bytes tell their frame and place.
std::vector<Bytes> numberedFrames(int count) {
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    Bytes f;
    for (int j = 0; j <= i % 40; ++j) f.push_back(static_cast<std::uint8_t>(i * 7 + j));
    frames.push_back(f);
  }
  return frames;
}

Bytes joined(const std::vector<Bytes>& frames) {
  Bytes all;
  for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
  return all;
}

TEST(LineWriter, BytesArriveWholeAndInOrderOnEveryKind) {
  const std::vector<Bytes> frames = numberedFrames(200);
  LineOptions options;
  options.queueFrames = frames.size();
  {
    TcpPeer peer;
    Events events;
    Line line(socketLine(LineAddress::Kind::Tcp, peer.port()), options, events.handler());
    ASSERT_EQ(line.start(), "");
    ASSERT_TRUE(peer.accept());
    for (const Bytes& f : frames) ASSERT_TRUE(line.send(f.data(), f.size()).queued);
    EXPECT_EQ(readBytes(peer.client(), joined(frames).size()), joined(frames)) << "tcp";
  }
  {
    UdpPeer peer;
    Events events;
    Line line(socketLine(LineAddress::Kind::Udp, peer.port()), options, events.handler());
    ASSERT_EQ(line.start(), "");
    for (const Bytes& f : frames) ASSERT_TRUE(line.send(f.data(), f.size()).queued);
    for (const Bytes& f : frames) ASSERT_EQ(peer.receive(), f) << "udp: one datagram a frame";
  }
  {
    PtyPair pty;
    ASSERT_FALSE(pty.name().empty());
    Events events;
    Line line(serialLine(pty.name()), options, events.handler());
    ASSERT_EQ(line.start(), "");
    for (const Bytes& f : frames) ASSERT_TRUE(line.send(f.data(), f.size()).queued);
    EXPECT_EQ(readBytes(pty.controller(), joined(frames).size()), joined(frames))
        << "serial: raw mode keeps every byte, 0A and 0D included";
  }
}

TEST(LineWriter, SerialLinesTakeTheDescriptorsSettingsUnlessOverridden) {
  // A pseudo-terminal keeps speed and stop bits but always reads back as
  // 8 bits without parity, so those two are checked on the settings text
  // alone (SerialSettingsText).
  struct Case {
    const char* interfaceSettings;
    SerialOverride override;
    speed_t speed;
    bool twoStops;
    const char* note;
  } cases[] = {
      {"19200,7E2", {}, B19200, true, "19200 7E2"},
      {"19200,7E2", {4800, std::string("8N1")}, B4800, false, "4800 8N1"},
      {"nonsense", {}, B9600, false, "9600 8N1 (serial settings \"nonsense\""},
  };
  const std::uint8_t frame[] = {0xFF, 0x01, 0x0A, 0x0D, 0x00, 0x20};
  for (const Case& c : cases) {
    PtyPair pty;
    ASSERT_FALSE(pty.name().empty());
    Events events;
    LineOptions options;
    options.serial = c.override;
    Line line(serialLine(pty.name()), options, events.handler());
    ASSERT_EQ(line.start(), "");
    ASSERT_TRUE(line.send(frame, sizeof frame, c.interfaceSettings).queued);
    EXPECT_EQ(readBytes(pty.controller(), sizeof frame), Bytes(frame, frame + sizeof frame));
    auto note = events.waitFor(kindIs(LineEvent::Kind::Note));
    ASSERT_TRUE(note) << c.interfaceSettings;
    EXPECT_NE(note->message.find(c.note), std::string::npos) << note->message;
    termios t{};
    ASSERT_EQ(tcgetattr(pty.controller(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.interfaceSettings;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.interfaceSettings;
  }
}

TEST(LineWriter, ASerialLineLeftAsItIsStillWritesEveryByteRaw) {
  PtyPair pty;
  ASSERT_FALSE(pty.name().empty());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.controller(), &before), 0);
  // The terminal side as a fresh one is: translating newlines on output.
  termios cooked = before;
  cooked.c_oflag |= OPOST | ONLCR;
  cfsetospeed(&cooked, B2400);
  ASSERT_EQ(tcsetattr(pty.controller(), TCSANOW, &cooked), 0);
  Events events;
  LineOptions options;
  options.applySerialSettings = false;
  Line line(serialLine(pty.name()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  const std::uint8_t frame[] = {0x0A, 0x0D, 0x11, 0x13, 0x7F};
  ASSERT_TRUE(line.send(frame, sizeof frame, "19200,8N1").queued);
  EXPECT_EQ(readBytes(pty.controller(), sizeof frame), Bytes(frame, frame + sizeof frame));
  termios after{};
  ASSERT_EQ(tcgetattr(pty.controller(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B2400)) << "the port's own speed stays";
  EXPECT_FALSE(events.waitFor(kindIs(LineEvent::Kind::Note), std::chrono::milliseconds(100)));
}

TEST(LineWriter, AMissingSerialDeviceIsDownWithItsNameAndRefusesFrames) {
  Events events;
  Line line(serialLine("/dev/kxd-no-such-tty"), {}, events.handler());
  const std::string error = line.start();
  EXPECT_NE(error.find("/dev/kxd-no-such-tty"), std::string::npos) << error;
  EXPECT_EQ(line.state().kind, LineState::Kind::Down);
  const std::uint8_t frame[] = {0xFF, 0x01};
  const SendResult r = line.send(frame, sizeof frame);
  EXPECT_FALSE(r.queued);
  EXPECT_NE(r.status.find("down"), std::string::npos) << r.status;
  EXPECT_TRUE(events.waitFor(stateIs(LineState::Kind::Reconnecting, "kxd-no-such-tty")))
      << "a device that may be plugged in later is tried again";
}

TEST(LineWriter, ReconnectsWhenThePeerComesBack) {
  auto peer = std::make_unique<TcpPeer>();
  const int port = peer->port();
  Events events;
  Line line(socketLine(LineAddress::Kind::Tcp, port), {}, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer->accept());

  peer->closeAll();
  ASSERT_TRUE(events.waitFor(stateIs(LineState::Kind::Down, "closed the connection")));
  ASSERT_TRUE(events.waitFor(stateIs(LineState::Kind::Reconnecting)));

  events.clear();
  peer = std::make_unique<TcpPeer>(port);
  ASSERT_TRUE(peer->accept(std::chrono::seconds(5))) << "the line came back by itself";
  ASSERT_TRUE(events.waitFor(stateIs(LineState::Kind::Up)));
  const std::uint8_t frame[] = {0xA0, 0x01, 0x02, 0xAF};
  ASSERT_TRUE(line.send(frame, sizeof frame).queued);
  EXPECT_EQ(readBytes(peer->client(), sizeof frame), Bytes(frame, frame + sizeof frame));
}

TEST(LineWriter, APeerThatNeverReadsCostsTheCallerNothing) {
  TcpPeer peer;
  peer.setReceiveBuffer(4096);
  Events events;
  LineOptions options;
  options.queueFrames = 16;
  Line line(socketLine(LineAddress::Kind::Tcp, peer.port()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer.accept());
  const Bytes frame(1024, 0x55);
  int refused = 0;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 20000; ++i)
    if (!line.send(frame.data(), frame.size()).queued) ++refused;
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_LT(took, std::chrono::milliseconds(500)) << "the caller waited on the device";
  EXPECT_GT(refused, 0);
  EXPECT_GT(line.counts().dropped, 0u);
  auto dropped = events.waitFor(kindIs(LineEvent::Kind::Dropped));
  ASSERT_TRUE(dropped) << "the drop is reported";
  EXPECT_NE(dropped->message.find("dropped"), std::string::npos) << dropped->message;
}

TEST(LineWriter, SeveralWritersNeverInterleave) {
  TcpPeer peer;
  constexpr int kWriters = 4, kFrames = 200, kSize = 24;
  LineOptions options;
  options.queueFrames = kWriters * kFrames;
  Events events;
  Line line(socketLine(LineAddress::Kind::Tcp, peer.port()), options, events.handler());
  ASSERT_EQ(line.start(), "");
  ASSERT_TRUE(peer.accept());
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&line, w] {
      for (int i = 0; i < kFrames; ++i) {
        Bytes frame(kSize, static_cast<std::uint8_t>(0x10 * (w + 1)));
        frame.back() = static_cast<std::uint8_t>(i);
        line.send(frame.data(), frame.size());
      }
    });
  for (std::thread& t : writers) t.join();
  const Bytes got = readBytes(peer.client(), kWriters * kFrames * kSize);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kWriters * kFrames * kSize));
  int next[kWriters] = {};
  for (std::size_t at = 0; at < got.size(); at += kSize) {
    const int w = got[at] / 0x10 - 1;
    ASSERT_TRUE(w >= 0 && w < kWriters) << "frame at " << at;
    for (int j = 0; j < kSize - 1; ++j)
      ASSERT_EQ(got[at + j], got[at]) << "frames interleaved at byte " << at + j;
    EXPECT_EQ(got[at + kSize - 1], next[w]++) << "writer " << w << "'s frames out of order";
  }
}

}  // namespace
}  // namespace kxline::testing
