// The reload's rules for each top-level setting, in one table, and the
// matching of the running cameras to the new ones by name.
#include "onvif/reload_plan.h"

#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace kxd::onvif {

namespace {

// What a changed top-level setting does to a running process.
enum class OnChange {
  // Every camera stops and starts again with it (lines stay open).
  RestartCameras,
  // Refused: kept by what a reload keeps (open lines, bound sockets).
  Refused,
  // Applied as it is; no camera restarts.
  Applied,
};

struct Setting {
  const char* key;  // as the configuration file names it
  OnChange onChange;
  const char* why;  // for the message
  std::function<std::string(const OnvifConfig&)> text;
};

template <typename T>
std::string optionalText(const std::optional<T>& v) {
  if (!v) return "unset";
  std::ostringstream text;
  text << *v;
  return text.str();
}

const std::vector<Setting>& settings() {
  static const std::vector<Setting> table = {
      {"listen", OnChange::Refused, "every camera's server and the discovery are bound to it",
       [](const OnvifConfig& c) { return c.listen; }},
      {"baud", OnChange::Refused, "a serial line takes it when it opens, and lines stay open",
       [](const OnvifConfig& c) { return optionalText(c.baud); }},
      {"framing", OnChange::Refused, "a serial line takes it when it opens, and lines stay open",
       [](const OnvifConfig& c) { return c.framing.empty() ? "unset" : c.framing; }},
      {"user", OnChange::RestartCameras, "each camera's login",
       [](const OnvifConfig& c) { return c.user.empty() ? "none" : c.user; }},
      {"state", OnChange::RestartCameras, "each camera reads its presets from it",
       [](const OnvifConfig& c) { return c.stateFile.empty() ? "unset" : c.stateFile; }},
      {"connections", OnChange::RestartCameras, "each camera's server bounds",
       [](const OnvifConfig& c) { return optionalText(c.connections); }},
      {"connections-per-peer", OnChange::RestartCameras, "each camera's server bounds",
       [](const OnvifConfig& c) { return optionalText(c.connectionsPerPeer); }},
      {"requests-per-second", OnChange::RestartCameras, "each camera's server bounds",
       [](const OnvifConfig& c) { return optionalText(c.requestsPerSecond); }},
      {"site-id", OnChange::RestartCameras, "each camera's serial number and endpoint",
       [](const OnvifConfig& c) { return c.siteId.empty() ? "unset" : c.siteId; }},
      // The password file is no row: what it holds is compared, not its path.
      {"discovery", OnChange::Applied, "the discovery starts or stops",
       [](const OnvifConfig& c) { return c.discovery ? "true" : "false"; }},
  };
  return table;
}

void add(std::string& list, const std::string& item) {
  list += (list.empty() ? "" : "; ") + item;
}

}  // namespace

ReloadPlan planReload(const OnvifConfig& running, const OnvifConfig& next, bool passwordChanged) {
  ReloadPlan plan;
  for (const Setting& s : settings()) {
    const std::string was = s.text(running), now = s.text(next);
    if (was == now) continue;
    const std::string change =
        std::string(s.key) + " changed (" + was + " to " + now + "): " + s.why;
    add(s.onChange == OnChange::Refused          ? plan.refused
        : s.onChange == OnChange::RestartCameras ? plan.everyCamera
                                                 : plan.applied,
        change);
  }
  if (!plan.refused.empty()) {
    plan.refused += "; restart the service";
    return plan;
  }
  if (passwordChanged) add(plan.everyCamera, "the password changed: each camera's login");
  const bool every = !plan.everyCamera.empty();

  // By name: first the cameras equal on both sides, then the rest in order.
  std::map<std::string, std::vector<std::size_t>> runningByName;
  for (std::size_t i = 0; i < running.cameras.size(); ++i)
    runningByName[cameraName(running.cameras[i])].push_back(i);
  std::vector<bool> matched(running.cameras.size(), false);
  std::vector<std::optional<std::size_t>> partner(next.cameras.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < next.cameras.size(); ++n) {
      if (partner[n]) continue;
      for (std::size_t r : runningByName[cameraName(next.cameras[n])]) {
        if (matched[r] || (pass == 0 && running.cameras[r] != next.cameras[n])) continue;
        matched[r] = true;
        partner[n] = r;
        break;
      }
    }
  }
  for (std::size_t n = 0; n < next.cameras.size(); ++n) {
    if (!partner[n]) {
      ++plan.added;
      plan.started.push_back(n);
    } else if (!every && running.cameras[*partner[n]] == next.cameras[n]) {
      ++plan.unchanged;
      plan.kept.emplace_back(*partner[n], n);
    } else {
      ++plan.changed;
      plan.started.push_back(n);
    }
  }
  for (std::size_t r = 0; r < running.cameras.size(); ++r) {
    if (!matched[r]) ++plan.removed;
    bool kept = false;
    for (const auto& k : plan.kept) kept = kept || k.first == r;
    if (!kept) plan.stopped.push_back(r);
  }
  return plan;
}

std::string reloadSummary(const ReloadPlan& plan) {
  std::string out;
  const auto count = [&out](std::size_t n, const char* what) {
    if (n == 0) return;
    out += (out.empty() ? std::to_string(n) + (n == 1 ? " camera " : " cameras ")
                        : ", " + std::to_string(n) + " ") +
           what;
  };
  count(plan.added, "added");
  count(plan.removed, "removed");
  count(plan.changed, "changed");
  count(plan.unchanged, "unchanged");
  return out.empty() ? "no camera" : out;
}

}  // namespace kxd::onvif
