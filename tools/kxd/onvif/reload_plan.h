// What reloading kxd onvif's configuration changes: the cameras that keep
// running untouched, those that stop and those that start, and the
// top-level settings a reload applies by restarting every camera or
// refuses, since only a restart of the service can apply them.
#ifndef KXD_ONVIF_RELOAD_PLAN_H
#define KXD_ONVIF_RELOAD_PLAN_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "onvif/config.h"

namespace kxd::onvif {

struct ReloadPlan {
  // Why the new configuration cannot be applied by a reload; "" when it can.
  std::string refused;
  // Why every camera restarts ("" when only the changed ones do): a
  // top-level setting each camera's server, login or presets are made with.
  std::string everyCamera;
  // The changes applied without restarting a camera (discovery on or off),
  // for the log; "" when none.
  std::string applied;
  // (running index, new index) of each camera that keeps running.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  std::vector<std::size_t> stopped;  // running indices: removed, changed, or every camera
  std::vector<std::size_t> started;  // new indices: added, changed, or every camera
  // A camera is the same camera in both when its name is (cameraName):
  // added and removed count the names only one side has, changed those
  // whose fields differ (or, with everyCamera, every name in both).
  std::size_t added = 0, removed = 0, changed = 0, unchanged = 0;
};

// passwordChanged: the password read now differs from the running one
// (the password itself is no setting the plan may see).
ReloadPlan planReload(const OnvifConfig& running, const OnvifConfig& next, bool passwordChanged);

// "1 camera added, 1 removed, 1 changed, 2 unchanged" (the counts not 0).
std::string reloadSummary(const ReloadPlan& plan);

}  // namespace kxd::onvif

#endif
