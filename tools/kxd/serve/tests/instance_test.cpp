// What the page learns of an instance beside its document, for every shipped
// model and the fixture: the address range, how it zooms and its radio
// groups; and the address field that refuses an address the model cannot
// carry, at creation, on a change and on the command line.
#include <gtest/gtest.h>

#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

ServeOptions samplesOptions() {
  ServeOptions o;
  o.directory = KXD_SAMPLES_DIR;
  return o;
}

json created(ServerFixture& server, const json& body, int* status = nullptr) {
  httplib::Result r = server.post("/api/instances", body);
  EXPECT_TRUE(r);
  if (!r) return json();
  if (status) *status = r->status;
  return json::parse(r->body, nullptr, false);
}

TEST(InstanceTraits, TellTheAddressRangeTheZoomAndTheRadioGroups) {
  struct Case {
    const char* model;
    json range;  // "FIRST-LAST" or null
    const char* zoom;
    json radioGroups;
  } cases[] = {
      {"Pelco-D", "0-255", "move", json::object()},
      {"Pelco-D (basic)", "0-255", "none", json::object()},
      {"Pelco-P", "1-256", "move", json::object()},
      {"VISCA", "0-7", "command", {{"17", 1}, {"18", 1}, {"19", 2}, {"20", 2}}},
      {"Generic video multiplexer",
       "0-99",
       "none",
       {{"0", 1},  {"1", 1},  {"2", 1},  {"3", 1},  {"4", 1},  {"5", 1},  {"6", 1},
        {"7", 1},  {"8", 1},  {"9", 1},  {"10", 1}, {"11", 1}, {"12", 1}, {"13", 1},
        {"14", 1}, {"15", 1}, {"16", 1}, {"17", 2}, {"18", 2}, {"19", 2}, {"20", 2}}},
  };
  ServerFixture server(samplesOptions());
  for (const Case& c : cases) {
    json reply = created(server, {{"model", c.model}});
    ASSERT_TRUE(reply.is_object()) << c.model;
    EXPECT_EQ(reply.at("address").at("range"), c.range) << c.model;
    EXPECT_EQ(reply.at("address").at("problem"), nullptr) << c.model;
    EXPECT_EQ(reply.at("zoom"), c.zoom) << c.model;
    EXPECT_EQ(reply.at("radioGroups"), c.radioGroups) << c.model;
    // The document reply tells the same.
    std::string path = "/api/instances/" + std::to_string(reply.at("instance").get<int>());
    json document = json::parse(server.get(path + "/document")->body);
    EXPECT_EQ(document.at("zoom"), c.zoom) << c.model;
    EXPECT_EQ(document.at("address"), reply.at("address")) << c.model;
  }
  // The fixture's check button (6:1) is in no group; its radio buttons are.
  ServerFixture fixture;
  json reply = created(fixture, {{"model", kFixtureModel}});
  EXPECT_EQ(reply.at("radioGroups"), json({{"3", 1}, {"4", 1}, {"5", 1}}));
}

TEST(AddressField, RefusesAnAddressTheModelCannotCarryAndKeepsTheOldOne) {
  ServerFixture server;
  int instance = server.createFixtureInstance(3);
  std::string base = "/api/instances/" + std::to_string(instance);
  struct Case {
    int address;
    int status;
    const char* error;  // empty when the address is taken
    const char* stop;   // the stop frame afterwards
  } cases[] = {
      {999, 400, "address 999 is outside Serve Panel Fixture's range 0-255",
       "FF 03 00 00 00 00 03"},
      {256, 400, "address 256 is outside Serve Panel Fixture's range 0-255",
       "FF 03 00 00 00 00 03"},
      {-1, 400, "address -1 is outside Serve Panel Fixture's range 0-255", "FF 03 00 00 00 00 03"},
      {255, 200, "", "FF FF 00 00 00 00 FF"},
      {0, 200, "", "FF 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    httplib::Result r = server.post(base + "/address", {{"address", c.address}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.address;
    json reply = json::parse(r->body);
    EXPECT_EQ(reply.value("error", ""), c.error) << c.address;
    EXPECT_EQ(reply.at("address").at("range"), "0-255") << c.address;
    json frames = json::parse(server.post(base + "/execute", {{"code", 32}})->body).at("frames");
    ASSERT_EQ(frames.size(), 1u) << c.address;
    EXPECT_EQ(frames[0].at("hex"), c.stop) << "after address " << c.address;
  }
}

TEST(AddressField, AnInstanceOpenedAtABadAddressSendsNothingAndSaysWhy) {
  ServerFixture server(samplesOptions());
  json reply = created(server, {{"model", "VISCA"}, {"address", 9}});
  EXPECT_EQ(reply.at("address").at("value"), 9);
  EXPECT_EQ(reply.at("address").at("problem"), "address 9 is outside VISCA's range 0-7");
  std::string base = "/api/instances/" + std::to_string(reply.at("instance").get<int>());
  json refused = json::parse(server.post(base + "/execute", {{"code", 32}})->body);
  EXPECT_EQ(refused.at("result"), -1);
  EXPECT_TRUE(refused.at("frames").empty()) << "camera 1 must not hear address 9";

  // A good address makes it send again, and the problem goes.
  json fixed = json::parse(server.post(base + "/address", {{"address", 2}})->body);
  EXPECT_EQ(fixed.at("address").at("problem"), nullptr);
  json sent = json::parse(server.post(base + "/execute", {{"code", 32}})->body);
  EXPECT_EQ(sent.at("result"), 0);
  EXPECT_EQ(sent.at("frames").size(), 1u);
}

}  // namespace
}  // namespace kxd::serve::testing
