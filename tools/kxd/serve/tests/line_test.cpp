// The device line: a serial line on a pseudo-terminal, TCP and UDP lines, a line that fails without
// stopping the server, and the line's state as the pages hear of it.
#include "serve/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

TEST(LineSpecText, NamesTheLineKinds) {
  struct Case {
    const char* text;
    bool ok;
    LineTarget::Kind kind;
    const char* where;
  } cases[] = {
      {"none", true, LineTarget::Kind::None, ""},
      {"serial:/dev/ttyUSB0", true, LineTarget::Kind::Serial, "/dev/ttyUSB0"},
      {"tcp:127.0.0.1:4001", true, LineTarget::Kind::Tcp, "127.0.0.1 4001"},
      {"udp:camera.local:52381", true, LineTarget::Kind::Udp, "camera.local 52381"},
      {"tcp:[::1]:4001", true, LineTarget::Kind::Tcp, "::1 4001"},
      {"tcp:127.0.0.1", false, {}, ""},
      {"tcp:127.0.0.1:0", false, {}, ""},
      {"tcp:127.0.0.1:65536", false, {}, ""},
      {"udp::4001", false, {}, ""},
      {"serial:", false, {}, ""},
      {"usb:/dev/x", false, {}, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<LineTarget> target = parseLineSpec(c.text, &error);
    EXPECT_EQ(target.has_value(), c.ok) << c.text;
    if (!target) {
      EXPECT_NE(error.find(c.text), std::string::npos) << c.text;
      continue;
    }
    EXPECT_EQ(target->kind, c.kind) << c.text;
    std::string where = target->kind == LineTarget::Kind::Serial ? target->device
                        : target->kind == LineTarget::Kind::None
                            ? ""
                            : target->host + " " + target->port;
    EXPECT_EQ(where, c.where) << c.text;
  }
}

// A pseudo-terminal pair: the line writes to the subordinate side, the test
// reads the controlling side.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) name_ = ptsname(master_);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
  }
  const std::string& name() const { return name_; }
  std::string read(std::size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) != 1) break;
      char buffer[64];
      ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  termios settings() const {
    termios t{};
    int fd = open(name_.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
      tcgetattr(fd, &t);
      close(fd);
    }
    return t;
  }

 private:
  int master_ = -1;
  std::string name_;
};

TEST(SerialLine, TakesSpeedAndFramingFromTheDescriptorUnlessOverridden) {
  const unsigned char frame[] = {0xFF, 0x01, 0x0A, 0x0D, 0x00, 0x20};
  // A pseudo-terminal keeps speed and stop bits but always reads back as
  // 8 bits without parity, so data bits and parity are checked on the
  // termios flags alone (MakesRawTermiosWithTheFraming).
  struct Case {
    const char* interfaceSettings;
    SerialOverride override;
    speed_t speed;
    bool twoStops;
  } cases[] = {
      {"19200,7E2", {}, B19200, true},
      {"19200,7E2", {4800, std::string("8N1")}, B4800, false},
      {"nonsense", {}, B9600, false},  // the defaults, with a warning
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_FALSE(pty.name().empty());
    Line line(LineTarget{LineTarget::Kind::Serial, pty.name(), "", ""}, c.override);
    LineResult r = line.send(frame, sizeof frame, c.interfaceSettings);
    ASSERT_TRUE(r.written) << r.status;
    EXPECT_NE(r.note.find("set to"), std::string::npos) << r.note;
    EXPECT_EQ(pty.read(sizeof frame),
              std::string(reinterpret_cast<const char*>(frame), sizeof frame))
        << "raw mode keeps every byte, 0A and 0D included";
    termios t = pty.settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.interfaceSettings;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.interfaceSettings;
  }
}

TEST(SerialLine, AMissingDeviceIsReportedPerFrame) {
  Line line(LineTarget{LineTarget::Kind::Serial, "/dev/kxd-no-such-tty", "", ""}, {});
  const unsigned char frame[] = {0xFF};
  LineResult r = line.send(frame, 1, "9600,8N1");
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.status.find("/dev/kxd-no-such-tty"), std::string::npos) << r.status;
}

// A port on the loopback address that nothing listens on.
int closedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

TEST(SocketLine, UdpSendsEachFrameAsADatagram) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  Line line(LineTarget{LineTarget::Kind::Udp, "", "127.0.0.1", std::to_string(ntohs(a.sin_port))},
            {});
  const unsigned char first[] = {0x81, 0x01, 0x06, 0x01, 0xFF};
  const unsigned char second[] = {0x81, 0x09};
  ASSERT_TRUE(line.send(first, sizeof first, "").written);
  ASSERT_TRUE(line.send(second, sizeof second, "").written);
  for (const std::string& expected :
       {std::string("\x81\x01\x06\x01\xFF", 5), std::string("\x81\x09")}) {
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char buffer[64];
    ssize_t n = recv(s, buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), expected);
  }
  close(s);
}

TEST(SocketLine, ALineThatIsDownIsShownAndTheServerGoesOn) {
  ServeOptions o = fixtureOptions();
  o.line = LineTarget{LineTarget::Kind::Tcp, "", "127.0.0.1", std::to_string(closedPort())};
  ServerFixture server(o);
  int instance = server.createFixtureInstance();
  EventReader events(server.port(), server.token());
  ASSERT_FALSE(events.client().empty());
  std::string path = "/api/instances/" + std::to_string(instance) + "/execute";
  for (int i = 0; i < 2; ++i) {
    httplib::Result r = server.post(path, {{"code", 32}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    json frames = json::parse(r->body).at("frames");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].at("line").get<std::string>(), "sent");
  }
  auto problem = events.waitFor([](const StreamEvent& e) {
    return e.type == "line" && e.data.value("level", "") == "error";
  });
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->data.at("message").get<std::string>().find("127.0.0.1"), std::string::npos);
  auto frame = events.waitFor([](const StreamEvent& e) { return e.type == "frame"; });
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->data.at("written").get<bool>());
  EXPECT_EQ(server.get("/api/models")->status, 200);
}

// A TCP listener on a given port of the loopback address.
int listenOn(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) {
    close(s);
    return -1;
  }
  return s;
}

auto lineState(const std::string& state, const std::string& reasonPiece = "") {
  return [state, reasonPiece](const StreamEvent& e) {
    return e.type == "lineState" && e.data.value("state", "") == state &&
           e.data.value("reason", "").find(reasonPiece) != std::string::npos;
  };
}

TEST(SocketLine, TheLineStateFollowsTheDeviceWithoutAFrame) {
  int port = closedPort();
  ServeOptions o = fixtureOptions();
  o.line = LineTarget{LineTarget::Kind::Tcp, "", "127.0.0.1", std::to_string(port)};
  ServerFixture server(o);
  json models = json::parse(server.get("/api/models")->body);
  EXPECT_EQ(models.at("lineState").at("state"), "down");
  EXPECT_NE(models.at("lineState").at("reason").get<std::string>().find("127.0.0.1"),
            std::string::npos)
      << models.at("lineState");
  EventReader events(server.port(), server.token());
  auto hello = events.waitFor([](const StreamEvent& e) { return e.type == "hello"; });
  ASSERT_TRUE(hello);
  EXPECT_NE(hello->data.at("lineState").at("state"), "up");
  EXPECT_TRUE(events.waitFor(lineState("reconnecting"), std::chrono::seconds(5)))
      << "a line that is down is tried again by itself";

  // The device comes: the line is up, with no frame sent.
  int listener = listenOn(port);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(events.waitFor(lineState("up"), std::chrono::seconds(5)));
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // The device goes: the line is down with the reason.
  close(listener);
  close(peer);
  EXPECT_TRUE(events.waitFor(lineState("down", "closed the connection"), std::chrono::seconds(5)));
  for (const StreamEvent& e : events.events())
    EXPECT_NE(e.type, "frame") << "the line's state came without a frame";
}

}  // namespace
}  // namespace kxd::serve::testing
