// A camera that a page moved must not run on when the page goes: the server
// sends the stop itself when the client's event stream closes, or when no
// move has come for the move timeout. A zoom through the zoom speed command
// (models whose moves carry no zoom) is stopped the same way, by that
// command at speed 0.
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

TEST(MoveStop, AZoomThroughTheZoomCommandIsStoppedByIt) {
  ServeOptions o = withMoveTimeout(std::chrono::milliseconds(300));
  o.directory = KXD_SAMPLES_DIR;
  ServerFixture server(o);
  httplib::Result r = server.post("/api/instances", {{"model", "VISCA"}, {"address", 1}});
  ASSERT_TRUE(r);
  int instance = json::parse(r->body).at("instance").get<int>();
  EventReader observer(server.port(), server.token());
  ASSERT_FALSE(observer.client().empty());
  std::string base = "/api/instances/" + std::to_string(instance);
  // A move of pan alone runs beside the zoom and has its own stop.
  ASSERT_TRUE(server.post(base + "/execute", {{"code", 21}, {"argument", 60}, {"client", "held"}}));
  ASSERT_TRUE(server.post(base + "/move", {{"pan", 50}, {"client", "held"}}));
  auto zoomStop = observer.waitFor(
      [](const StreamEvent& e) {
        return e.type == "frame" && e.data.value("cause", "") == "stop: no move for 300 ms" &&
               e.data.value("hex", "") == "81 01 04 07 00 FF";
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(zoomStop) << "the zoom speed command at 0 stops the zoom";
  auto moveStop = observer.waitFor(
      [](const StreamEvent& e) {
        return e.type == "frame" && e.data.value("cause", "") == "stop: no move for 300 ms" &&
               e.data.value("hex", "").rfind("81 01 06 01", 0) == 0;
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(moveStop) << "the move has its own stop";

  // A zoom the client stops itself is not stopped again.
  ASSERT_TRUE(
      server.post(base + "/execute", {{"code", 21}, {"argument", -40}, {"client", "tidy"}}));
  ASSERT_TRUE(server.post(base + "/execute", {{"code", 21}, {"argument", 0}, {"client", "tidy"}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  int stops = 0;
  for (const StreamEvent& e : observer.events())
    stops += e.type == "frame" && e.data.value("cause", "") == "stop: no move for 300 ms";
  EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace kxd::serve::testing
