// The server's device line (the line module's own tests are in
// tools/line/tests): a call whose frame a line that is down cannot take
// fails without stopping the server, the line's state as the pages hear of
// it, and a VISCA over IP camera's error replies and refused frames shown
// on the page.
#include "serve/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

// A port on the loopback address that nothing listens on.
int closedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  // The port in the zeroed address is 0, so bind takes a free one and getsockname reads back
  // which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // The socket never listened and is now closed, so a connect to this port is refused at once
  // instead of waiting.
  close(s);
  return ntohs(a.sin_port);
}

// A TCP listener on a given port of the loopback address.
int listenOn(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // Without SO_REUSEADDR the bind could fail while an old connection on this port lingers.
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

// Builds a predicate for waitFor. The strings are captured by value because the arguments are
// often temporaries. An empty reasonPiece is found in every reason, so it matches the state alone.
auto lineState(const std::string& state, const std::string& reasonPiece = "") {
  return [state, reasonPiece](const StreamEvent& e) {
    return e.type == "lineState" && e.data.value("state", "") == state &&
           e.data.value("reason", "").find(reasonPiece) != std::string::npos;
  };
}

// The bytes that reach peer until none came for half a second.
std::string receiveAll(int peer) {
  std::string bytes;
  pollfd p{peer, POLLIN, 0};
  char buffer[256];
  while (poll(&p, 1, 500) == 1) {
    ssize_t n = recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string bytesOf(const std::string& hex) {
  std::string bytes;
  std::istringstream in(hex);
  for (std::string pair; in >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

// A call whose frame the line cannot take answers failure with the reason,
// where the page looks too; the frame is not kept, so when the device is
// back only the next call's frame reaches it, and that call succeeds.
TEST(SocketLine, ACallOnALineThatIsDownFailsAndIsNotKept) {
  const int port = closedPort();
  const std::string line = "tcp:127.0.0.1:" + std::to_string(port);
  ServeOptions o = fixtureOptions();
  o.line = LineTarget{LineTarget::Kind::Tcp, "", "127.0.0.1", std::to_string(port)};
  ServerFixture server(o);
  const std::string base = "/api/instances/" + std::to_string(server.createFixtureInstance());
  EventReader events(server.port(), server.token());
  ASSERT_FALSE(events.client().empty());
  struct Call {
    const char* path;
    json body;
  } calls[] = {
      {"/execute", {{"code", 32}}},
      {"/move", json::object()},  // a stop: the watch sends nothing after it
      {"/event", {{"element", "3:1"}, {"value", "1"}}},
  };
  for (const Call& c : calls) {
    httplib::Result r = server.post(base + c.path, c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << c.path << " " << r->body;
    json reply = json::parse(r->body);
    EXPECT_EQ(reply.at("result"), 0) << "the driver made the frame: " << c.path;
    ASSERT_EQ(reply.at("frames").size(), 1u) << c.path;
    const std::string hex = reply.at("frames")[0].at("hex");
    const std::string why = reply.at("frames")[0].at("line");
    EXPECT_NE(why.find(line + " is down"), std::string::npos) << c.path << " " << why;
    EXPECT_EQ(reply.value("error", ""), "frame " + hex + " not written: " + why) << c.path;
  }
  auto frame = events.waitFor([](const StreamEvent& e) { return e.type == "frame"; });
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->data.at("written").get<bool>());
  auto problem = events.waitFor([](const StreamEvent& e) {
    return e.type == "line" && e.data.value("level", "") == "error";
  });
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->data.at("message").get<std::string>().find(line), std::string::npos);

  // The device comes back.
  const int listener = listenOn(port);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(events.waitFor(lineState("up"), std::chrono::seconds(10)));
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  httplib::Result r = server.post(base + "/execute", {{"code", 104}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  json reply = json::parse(r->body);
  EXPECT_FALSE(reply.contains("error")) << r->body;
  ASSERT_EQ(reply.at("frames").size(), 1u);
  EXPECT_EQ(reply.at("frames")[0].at("line"), "written");
  EXPECT_EQ(receiveAll(peer), bytesOf(reply.at("frames")[0].at("hex")))
      << "only the frame of the call made while the device was there";
  close(peer);
  close(listener);
}

TEST(SocketLine, TheLineStateFollowsTheDeviceWithoutAFrame) {
  // The port is picked first and kept, because the line is aimed at it now and the listener opens
  // on the same number later.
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
  // By now the line may be down or already trying again, so the test rules out just "up".
  EXPECT_NE(hello->data.at("lineState").at("state"), "up");
  EXPECT_TRUE(events.waitFor(lineState("reconnecting"), std::chrono::seconds(5)))
      << "a line that is down is tried again by itself";

  // The device comes: the line is up, with no frame sent.
  int listener = listenOn(port);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(events.waitFor(lineState("up"), std::chrono::seconds(5)));
  // accept would block for good if the line never connected, so poll limits the wait to two
  // seconds.
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // The device goes: the line is down with the reason.
  close(listener);
  // The listener is closed before the peer, so that a retry cannot connect again once the peer is
  // gone. The reason is matched too, since waitFor searches from the first event and an earlier
  // "down" would satisfy the state alone.
  close(peer);
  EXPECT_TRUE(events.waitFor(lineState("down", "closed the connection"), std::chrono::seconds(5)));
  for (const StreamEvent& e : events.events())
    EXPECT_NE(e.type, "frame") << "the line's state came without a frame";
}

// A UDP socket on the loopback address that plays a VISCA over IP camera.
class Camera {
 public:
  Camera() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Camera() { close(fd_); }
  int port() const { return port_; }
  // The next datagram's bytes, empty after two seconds.
  std::vector<unsigned char> next() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 2000) != 1) return {};
    unsigned char buffer[64];
    // recvfrom overwrites the length with the size of the sender's address, so it is set to the
    // full size before each call.
    fromLength_ = sizeof from_;
    ssize_t n =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from_), &fromLength_);
    // A failed read and an empty datagram both give an empty vector, the same as a timeout.
    return n > 0 ? std::vector<unsigned char>(buffer, buffer + n) : std::vector<unsigned char>();
  }
  // Replies to the sender of the last datagram that next() read, so next() must have received one
  // first.
  void answer(std::vector<unsigned char> bytes) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from_), fromLength_);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  sockaddr_in from_{};
  socklen_t fromLength_ = 0;
};

LineTarget viscaLine(int port) {
  return LineTarget{LineTarget::Kind::ViscaIp, "", "127.0.0.1", std::to_string(port)};
}

TEST(ViscaIpLine, TheCamerasErrorReplyIsShownOnThePage) {
  Camera camera;
  ServeOptions o;
  o.directory = KXD_SAMPLES_DIR;
  o.line = viscaLine(camera.port());
  ServerFixture server(o);
  std::vector<unsigned char> reset = camera.next();
  ASSERT_EQ(reset.size(), 9u);
  camera.answer({0x02, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0x01});
  EventReader events(server.port(), server.token());
  ASSERT_FALSE(events.client().empty());
  httplib::Result created = server.post("/api/instances", {{"model", "VISCA"}, {"address", 1}});
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  const int instance = json::parse(created->body).at("instance").get<int>();
  httplib::Result r =
      server.post("/api/instances/" + std::to_string(instance) + "/execute", {{"code", 32}});
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body).at("frames").at(0).at("line"), "written");
  std::vector<unsigned char> message = camera.next();
  ASSERT_GT(message.size(), 8u);
  EXPECT_EQ(message[8], 0x81) << "the frame went in its VISCA over IP header";
  // Not executable, under the message's own sequence number.
  camera.answer({0x01, 0x11, 0x00, 0x04, message[4], message[5], message[6], message[7], 0x90, 0x61,
                 0x41, 0xFF});
  auto shown = events.waitFor(
      [](const StreamEvent& e) { return e.type == "line" && e.data.value("deviceError", false); });
  ASSERT_TRUE(shown) << "the camera's error reached the page";
  EXPECT_EQ(shown->data.at("level"), "error");
  EXPECT_NE(shown->data.at("message").get<std::string>().find("command not executable"),
            std::string::npos)
      << shown->data;
  EXPECT_EQ(shown->data.at("frame"), "81 01 06 01 01 01 03 03 FF");
}

TEST(ViscaIpLine, AFrameThatIsNotAViscaMessageIsRefusedWhereThePageLooks) {
  Camera camera;
  ServeOptions o = fixtureOptions();
  o.line = viscaLine(camera.port());
  ServerFixture server(o);
  // No address is given, so the fixture's stop frame is FF 00 00 00 00 00 00; at address 3 it
  // would be FF 03 00 00 00 00 03. The camera is neither read nor answered, as the refusal does
  // not depend on it.
  int instance = server.createFixtureInstance();
  EventReader events(server.port(), server.token());
  ASSERT_FALSE(events.client().empty());
  httplib::Result r =
      server.post("/api/instances/" + std::to_string(instance) + "/execute", {{"code", 32}});
  ASSERT_TRUE(r);
  EXPECT_NE(json::parse(r->body).at("frames").at(0).at("line").get<std::string>().find(
                "not a VISCA message"),
            std::string::npos)
      << r->body;
  // The refusal shows twice: in the reply to the execute call, and as an error event that quotes
  // the refused bytes.
  auto problem = events.waitFor([](const StreamEvent& e) {
    return e.type == "line" && e.data.value("level", "") == "error";
  });
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->data.at("message").get<std::string>().find("FF 00 00 00 00 00 00"),
            std::string::npos)
      << problem->data;
}

}  // namespace
}  // namespace kxd::serve::testing
