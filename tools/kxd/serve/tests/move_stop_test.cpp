// A camera that a page moved must not run on when the page goes: the server
// sends the stop itself when the client's event stream closes, or when no
// move has come for the move timeout.
#include <gtest/gtest.h>

#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

constexpr const char* kStop = "FF 00 00 00 00 00 00";

ServeOptions withMoveTimeout(std::chrono::milliseconds timeout) {
  ServeOptions o = fixtureOptions();
  o.moveTimeout = timeout;
  return o;
}

auto stopFrame(const std::string& cause) {
  return [cause](const StreamEvent& e) {
    return e.type == "frame" && e.data.value("cause", "") == cause;
  };
}

TEST(MoveStop, AClientThatHangsUpMidMoveIsStopped) {
  // A long timeout, so that only the closed stream can cause the stop.
  ServerFixture server(withMoveTimeout(std::chrono::seconds(60)));
  int instance = server.createFixtureInstance();
  EventReader observer(server.port(), server.token());
  ASSERT_FALSE(observer.client().empty());
  auto mover = std::make_unique<EventReader>(server.port(), server.token());
  std::string client = mover->client();
  ASSERT_FALSE(client.empty());

  httplib::Result r = server.post("/api/instances/" + std::to_string(instance) + "/move",
                                  {{"pan", 50}, {"client", client}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  mover.reset();  // the tab goes away without a stop

  auto stop = observer.waitFor(stopFrame("stop: client gone"), std::chrono::seconds(5));
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->data.at("hex"), kStop);
  EXPECT_EQ(stop->data.at("instance"), instance);
}

TEST(MoveStop, AMoveWithoutFollowUpIsStoppedAfterTheTimeout) {
  ServerFixture server(withMoveTimeout(std::chrono::milliseconds(300)));
  int instance = server.createFixtureInstance();
  EventReader observer(server.port(), server.token());
  ASSERT_FALSE(observer.client().empty());
  std::string path = "/api/instances/" + std::to_string(instance) + "/move";
  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.post(path, {{"tilt", 20}, {"client", "no-stream"}}));
  auto stop = observer.waitFor(stopFrame("stop: no move for 300 ms"), std::chrono::seconds(5));
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->data.at("hex"), kStop);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(300));
}

TEST(MoveStop, AStopFromTheClientEndsTheWatch) {
  ServerFixture server(withMoveTimeout(std::chrono::milliseconds(200)));
  int instance = server.createFixtureInstance();
  EventReader observer(server.port(), server.token());
  ASSERT_FALSE(observer.client().empty());
  std::string path = "/api/instances/" + std::to_string(instance) + "/move";
  ASSERT_TRUE(server.post(path, {{"zoom", 40}, {"client", "tidy"}}));
  ASSERT_TRUE(server.post(path, {{"client", "tidy"}}));
  EXPECT_FALSE(observer.waitFor(stopFrame("stop: no move for 200 ms"), std::chrono::seconds(1)));
}

}  // namespace
}  // namespace kxd::serve::testing
