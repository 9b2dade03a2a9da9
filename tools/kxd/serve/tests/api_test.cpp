// The JSON API of kxd serve against an in-process server on a free port:
// models, instances, documents, icons, commands, moves, panel events and
// address changes, and the frames and values they put on the event stream.
#include <gtest/gtest.h>

#include "instance/host_codes.h"
#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

class Api : public ::testing::Test {
 protected:
  void SetUp() override { instance_ = server_.createFixtureInstance(); }

  json call(const std::string& what, const json& body) {
    httplib::Result r =
        server_.post("/api/instances/" + std::to_string(instance_) + "/" + what, body);
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, 200) << r->body;
    return json::parse(r->body, nullptr, false);
  }

  static std::vector<std::string> hexOf(const json& reply) {
    std::vector<std::string> frames;
    for (const json& f : reply.at("frames")) frames.push_back(f.at("hex").get<std::string>());
    return frames;
  }

  static std::vector<std::pair<std::string, std::string>> valuesOf(const json& reply) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const json& v : reply.at("values"))
      values.emplace_back(v.at("element").get<std::string>(), v.at("value").get<std::string>());
    return values;
  }

  ServerFixture server_;
  int instance_ = -1;
};

TEST_F(Api, ListsTheModelsOfTheDirectory) {
  httplib::Result r = server_.get("/api/models");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  json models = json::parse(r->body);
  EXPECT_EQ(models.at("models"), json::array({kFixtureModel}));
  EXPECT_EQ(models.at("line"), "none");
  // The codes the page sends are the host guide's, from the one table.
  const json& codes = models.at("codes");
  EXPECT_EQ(codes.at("zoomSpeed"), kxd::kZoomSpeedCode);
  EXPECT_EQ(codes.at("goToPreset"), kxd::kGoToPresetCode);
  EXPECT_EQ(codes.at("setPreset"), kxd::kSetPresetCode);
  EXPECT_EQ(codes.at("focusSpeed"), kxd::kFocusSpeedCode);
}

TEST_F(Api, NamesAModelAsTheCommandLineDoes) {
  // By its descriptor file's name without .kxd: the instance of that model.
  httplib::Result r = server_.post("/api/instances", {{"model", "serve-panel"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  json reply = json::parse(r->body);
  EXPECT_EQ(reply.at("instance"), instance_);
  EXPECT_EQ(reply.at("model"), kFixtureModel);
}

TEST_F(Api, ReusesAnInstanceOfTheSameModelUntilARescan) {
  httplib::Result again = server_.post("/api/instances", {{"model", kFixtureModel}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  json reply = json::parse(again->body);
  EXPECT_EQ(reply.at("instance"), instance_);
  EXPECT_TRUE(reply.at("reused").get<bool>());
  EXPECT_EQ(reply.at("interface").at("settings"), "9600,8N1");

  ASSERT_TRUE(server_.get("/api/models?rescan=1"));
  httplib::Result fresh = server_.post("/api/instances", {{"model", kFixtureModel}});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 201);
  EXPECT_NE(json::parse(fresh->body).at("instance"), instance_);
}

TEST_F(Api, RefusesAModelThatIsNotInTheDirectory) {
  httplib::Result r = server_.post("/api/instances", {{"model", "../serve-panel"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
}

TEST_F(Api, GivesTheCapabilityDocument) {
  httplib::Result r = server_.get("/api/instances/" + std::to_string(instance_) + "/document");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  std::string document = json::parse(r->body).at("document");
  EXPECT_EQ(document.rfind("<caps><panRange>", 0), 0u);
  for (const char* piece : {"<settings>9600,8N1</settings>",
                            "<element pos='1,0' type='button' id='0:2' icon='up' "
                            "label='Up'></element>",
                            "id='3:1' checked='0'", "type='image' id='1006' tiles='4'",
                            "id='ind-70' indexed='1'", "<aux>Fixture panel</aux>"})
    EXPECT_NE(document.find(piece), std::string::npos) << piece;

  EXPECT_EQ(server_.get("/api/instances/99/document")->status, 404);
}

TEST_F(Api, GivesElementBytesByIndexWithTheirImageType) {
  struct Case {
    int index;
    int status;
    const char* type;
    std::string body;
  } cases[] = {
      {1006, 200, "image/png", readFile(KXD_SERVE_FIXTURE_SOURCE_DIR "/tile.png")},
      {1001, 200, "application/octet-stream", "F1"},  // the soft key's label
      {1, 200, "application/octet-stream", "up"},     // the element after command 1
      {0, 404, nullptr, ""},                          // command 0 is followed by command 1
      {1011, 404, nullptr, ""},                       // there are eleven elements
  };
  for (const Case& c : cases) {
    std::string path =
        "/api/icon/" + std::to_string(c.index) + "?instance=" + std::to_string(instance_);
    httplib::Result r = server_.get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << path;
    if (c.type == nullptr) continue;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << path;
    EXPECT_EQ(r->body, c.body) << path;
  }
  EXPECT_EQ(server_.get("/api/icon/1006")->status, 400);
}

TEST_F(Api, ExecutesCommandsAndStreamsTheirFrames) {
  EventReader events(server_.port(), server_.token());
  ASSERT_FALSE(events.client().empty());
  struct Case {
    int code, argument, result;
    std::vector<std::string> frames;
  } cases[] = {
      {32, 0, 0, {"FF 00 00 00 00 00 00"}},
      {70, 5, 0, {"FF 00 00 07 00 05 0C"}},  // go to preset 5, summed
      {104, 3, 0, {"FF 00 00 07 00 01 00"}},
      {5, 0, -1, {}},  // no such command
  };
  for (const Case& c : cases) {
    json reply = call("execute", {{"code", c.code}, {"argument", c.argument}});
    EXPECT_EQ(reply.at("result"), c.result) << c.code;
    EXPECT_EQ(hexOf(reply), c.frames) << c.code;
  }
  auto seen = events.waitFor([](const StreamEvent& e) {
    return e.type == "frame" && e.data.value("cause", "") == "execute 70 5";
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->data.at("hex"), "FF 00 00 07 00 05 0C");
  EXPECT_EQ(seen->data.at("instance"), instance_);
  EXPECT_EQ(seen->data.at("line"), "logged");
}

TEST_F(Api, MovesPanTiltAndZoomInTheirOrder) {
  struct Case {
    int pan, tilt, zoom;
    const char* frame;
  } cases[] = {
      {50, 0, 0, "FF 00 00 02 1F 00 21"},       // right, speed 31
      {0, -50, 0, "FF 00 00 10 00 1F 2F"},      // down
      {0, 0, 30, "FF 00 00 20 00 00 20"},       // tele
      {-100, 100, -1, "FF 00 00 4C 3F 3F CA"},  // left, up, wide at once
      {0, 0, 0, "FF 00 00 00 00 00 00"},        // stop
  };
  for (const Case& c : cases) {
    json reply = call("move", {{"pan", c.pan}, {"tilt", c.tilt}, {"zoom", c.zoom}});
    EXPECT_EQ(reply.at("result"), 0);
    EXPECT_EQ(hexOf(reply), std::vector<std::string>{c.frame}) << c.pan << " " << c.tilt;
  }
}

TEST_F(Api, PanelEventsSendCommandsAndResetRadioGroups) {
  EventReader events(server_.port(), server_.token());
  ASSERT_FALSE(events.client().empty());
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* element;
    const char* value;
    int result;
    std::vector<std::string> frames;
    Values values;
  } cases[] = {
      {"3:1", "1", 0, {"FF 00 00 07 00 01 00"}, {{"4", "0"}, {"5", "0"}}},
      {"4:1", "1", 0, {"FF 00 00 07 00 02 00"}, {{"3", "0"}, {"5", "0"}}},
      {"6:1", "1", 0, {"FF 00 00 09 00 01 00"}, {}},        // a check button is in no group
      {"0:2", "1", 0, {"FF 00 00 08 00 20 00"}, {}},        // tilt up on press
      {"0:2", "release", 0, {"FF 00 00 00 00 00 00"}, {}},  // stop on release
      {"2:1", "release", 0, {}, {}},                        // one command: nothing on release
      {"8:2", "1", 0, {"FF 00 00 09 00 02 00"}, {}},        // a check button of two: on
      {"8:2", "release", 0, {"FF 00 00 0B 00 02 00"}, {}},  // and off
      {"ind-70", "12", 0, {"FF 00 00 07 00 0C 13"}, {}},
      {"Address", "3", -1, {}, {}},
  };
  for (const Case& c : cases) {
    json reply = call("event", {{"element", c.element}, {"value", c.value}});
    EXPECT_EQ(reply.at("result"), c.result) << c.element << " " << c.value;
    EXPECT_EQ(hexOf(reply), c.frames) << c.element << " " << c.value;
    EXPECT_EQ(valuesOf(reply), c.values) << c.element << " " << c.value;
  }
  for (const char* element : {"3", "5"}) {
    auto reset = events.waitFor([&](const StreamEvent& e) {
      return e.type == "value" && e.data.value("cause", "") == "event 4:1 1" &&
             e.data.value("element", "") == element;
    });
    ASSERT_TRUE(reset) << element;
    EXPECT_EQ(reset->data.at("value"), "0");
    EXPECT_EQ(reset->data.at("instance"), instance_);
  }
}

TEST_F(Api, AddressChangesReachLaterFrames) {
  json changed = call("address", {{"address", 3}});
  EXPECT_EQ(changed.at("result"), 0);
  EXPECT_EQ(hexOf(call("execute", {{"code", 32}})),
            std::vector<std::string>{"FF 03 00 00 00 00 03"});

  // Asking for the instance again with another address changes it too.
  EXPECT_EQ(server_.createFixtureInstance(5), instance_);
  EXPECT_EQ(hexOf(call("execute", {{"code", 32}})),
            std::vector<std::string>{"FF 05 00 00 00 00 05"});
}

TEST_F(Api, RefusesMalformedRequests) {
  httplib::Client raw("127.0.0.1", server_.port());
  raw.set_default_headers({{"X-Kxd-Token", server_.token()}});
  std::string base = "/api/instances/" + std::to_string(instance_);
  struct Case {
    std::string path, body, type;
    int status;
  } cases[] = {
      {base + "/execute", "{\"code\":32}", "text/plain", 415},
      {base + "/execute", "[32]", "application/json", 400},
      {base + "/execute", "{\"code\":", "application/json", 400},
      {base + "/execute", "{\"code\":\"32\"}", "application/json", 400},
      {base + "/execute", "{\"code\":32.5}", "application/json", 400},
      {base + "/execute", "{\"code\":4294967328}", "application/json", 400},
      {base + "/execute", "{}", "application/json", 400},
      {base + "/event", "{\"element\":\"3:1\\u0000\"}", "application/json", 400},
      {base + "/event", "{\"element\":\"\\u20ac\"}", "application/json", 400},
      {base + "/event", "{\"element\":\"" + std::string(300, '1') + "\"}", "application/json", 400},
      {"/api/instances/99/execute", "{\"code\":32}", "application/json", 404},
      {"/api/instances/1x/execute", "{\"code\":32}", "application/json", 404},
      {base + "/execute", "{\"code\":32,\"pad\":\"" + std::string(70 * 1024, 'x') + "\"}",
       "application/json", 413},
  };
  for (const Case& c : cases) {
    httplib::Result r = raw.Post(c.path, c.body, c.type);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body.substr(0, 40);
  }
}

}  // namespace
}  // namespace kxd::serve::testing
