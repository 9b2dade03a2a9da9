// What a reload changes, from the running configuration and the new one:
// which cameras are kept, stopped and started, and which top-level changes
// restart every camera, are applied alone, or refuse the reload.
#include "onvif/reload_plan.h"

#include <gtest/gtest.h>

#include <functional>

namespace kxd::onvif {
namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
using Indices = std::vector<std::size_t>;

CameraConfig camera(const std::string& name, std::int32_t address,
                    const std::string& line = "tcp:127.0.0.1:4001") {
  CameraConfig c;
  c.name = name;
  c.directory = "/usr/share/kxd/descriptors";
  c.model = "Pelco-D";
  c.address = address;
  c.line = line;
  return c;
}

OnvifConfig config(std::vector<CameraConfig> cameras) {
  OnvifConfig c;
  c.cameras = std::move(cameras);
  c.stateFile = "/var/lib/kxd/onvif-state.json";
  c.requestsPerSecond = 50;
  return c;
}

struct Case {
  const char* label;
  std::vector<CameraConfig> running, next;
  std::function<void(OnvifConfig&)> change;  // of the new top level; may be empty
  bool passwordChanged;
  // Expected: a piece of each text ("" for an empty text), then the cameras.
  const char* refused;
  const char* everyCamera;
  const char* applied;
  Pairs kept;
  Indices stopped, started;
  std::string summary;
};

const CameraConfig gate = camera("Gate", 1), yard = camera("Yard", 2), dock = camera("Dock", 3);

CameraConfig with(CameraConfig c, const std::function<void(CameraConfig&)>& f) {
  f(c);
  return c;
}

const Case kCases[] = {
    {"nothing changed",
     {gate, yard},
     {gate, yard},
     {},
     false,
     "",
     "",
     "",
     {{0, 0}, {1, 1}},
     {},
     {},
     "2 cameras unchanged"},
    {"one added in front",
     {gate, yard},
     {dock, gate, yard},
     {},
     false,
     "",
     "",
     "",
     {{0, 1}, {1, 2}},
     {},
     {0},
     "1 camera added, 2 unchanged"},
    {"one removed",
     {gate, yard, dock},
     {gate, dock},
     {},
     false,
     "",
     "",
     "",
     {{0, 0}, {2, 1}},
     {1},
     {},
     "1 camera removed, 2 unchanged"},
    {"one field of one changed",
     {gate, yard},
     {gate, with(yard, [](CameraConfig& c) { c.stream = "rtsp://10.0.0.20/yard"; })},
     {},
     false,
     "",
     "",
     "",
     {{0, 0}},
     {1},
     {1},
     "1 camera changed, 1 unchanged"},
    {"a camera to another line and address",
     {gate, yard},
     {gate, with(yard, [](CameraConfig& c) { c.line = "serial:/dev/ttyUSB0", c.address = 7; })},
     {},
     false,
     "",
     "",
     "",
     {{0, 0}},
     {1},
     {1},
     "1 camera changed, 1 unchanged"},
    {"reordered only",
     {gate, yard},
     {yard, gate},
     {},
     false,
     "",
     "",
     "",
     {{1, 0}, {0, 1}},
     {},
     {},
     "2 cameras unchanged"},
    // Presets are kept under the name: a new name is a new camera.
    {"renamed",
     {gate},
     {camera("Front gate", 1)},
     {},
     false,
     "",
     "",
     "",
     {},
     {0},
     {0},
     "1 camera added, 1 removed"},
    // Two unnamed cameras of one model and address share their name; the
    // one still equal is kept whatever the order.
    {"one of two namesakes changed",
     {camera("", 1, "tcp:a:1"), camera("", 1, "tcp:b:1")},
     {camera("", 1, "tcp:c:1"), camera("", 1, "tcp:a:1")},
     {},
     false,
     "",
     "",
     "",
     {{0, 1}},
     {1},
     {0},
     "1 camera changed, 1 unchanged"},
    {"listen",
     {gate},
     {gate},
     [](OnvifConfig& c) { c.listen = "0.0.0.0"; },
     false,
     "listen changed (127.0.0.1 to 0.0.0.0): every camera's server and the discovery are bound "
     "to it; restart the service",
     "",
     "",
     {},
     {},
     {},
     "no camera"},
    {"baud and framing, both named",
     {gate},
     {gate},
     [](OnvifConfig& c) { c.baud = 4800, c.framing = "8E1"; },
     false,
     "baud changed (unset to 4800): a serial line takes it when it opens, and lines stay open; "
     "framing changed (unset to 8E1)",
     "",
     "",
     {},
     {},
     {},
     "no camera"},
    {"user",
     {gate, yard},
     {gate, yard},
     [](OnvifConfig& c) { c.user = "admin"; },
     false,
     "",
     "user changed (none to admin): each camera's login",
     "",
     {},
     {0, 1},
     {0, 1},
     "2 cameras changed"},
    {"site-id: every camera's identity",
     {gate, yard},
     {gate, yard},
     [](OnvifConfig& c) { c.siteId = "north"; },
     false,
     "",
     "site-id changed (unset to north): each camera's serial number and endpoint",
     "",
     {},
     {0, 1},
     {0, 1},
     "2 cameras changed"},
    {"the password",
     {gate},
     {gate, dock},
     {},
     true,
     "",
     "the password changed: each camera's login",
     "",
     {},
     {0},
     {0, 1},
     "1 camera added, 1 changed"},
    {"requests per second",
     {gate},
     {gate},
     [](OnvifConfig& c) { c.requestsPerSecond = 100; },
     false,
     "",
     "requests-per-second changed (50 to 100): each camera's server bounds",
     "",
     {},
     {0},
     {0},
     "1 camera changed"},
    {"state file",
     {gate},
     {gate},
     [](OnvifConfig& c) { c.stateFile = "/srv/state.json"; },
     false,
     "",
     "state changed (/var/lib/kxd/onvif-state.json to /srv/state.json)",
     "",
     {},
     {0},
     {0},
     "1 camera changed"},
    {"discovery off",
     {gate, yard},
     {gate},
     [](OnvifConfig& c) { c.discovery = false; },
     false,
     "",
     "",
     "discovery changed (true to false): the discovery starts or stops",
     {{0, 0}},
     {1},
     {},
     "1 camera removed, 1 unchanged"},
};

void expectPiece(const std::string& text, const char* piece, const char* what) {
  if (*piece == '\0')
    EXPECT_EQ(text, "") << what;
  else
    EXPECT_NE(text.find(piece), std::string::npos) << what << ": " << text;
}

TEST(ReloadPlan, EachCase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    OnvifConfig running = config(c.running), next = config(c.next);
    if (c.change) c.change(next);
    const ReloadPlan plan = planReload(running, next, c.passwordChanged);
    expectPiece(plan.refused, c.refused, "refused");
    expectPiece(plan.everyCamera, c.everyCamera, "every camera");
    expectPiece(plan.applied, c.applied, "applied");
    if (!plan.refused.empty()) {
      // Nothing is planned for a reload that is refused.
      EXPECT_TRUE(plan.kept.empty() && plan.stopped.empty() && plan.started.empty());
      continue;
    }
    EXPECT_EQ(plan.kept, c.kept);
    EXPECT_EQ(plan.stopped, c.stopped);
    EXPECT_EQ(plan.started, c.started);
    EXPECT_EQ(reloadSummary(plan), c.summary);
    // Every running camera is kept or stopped, every new one kept or started.
    EXPECT_EQ(plan.kept.size() + plan.stopped.size(), running.cameras.size());
    EXPECT_EQ(plan.kept.size() + plan.started.size(), next.cameras.size());
  }
}

}  // namespace
}  // namespace kxd::onvif
