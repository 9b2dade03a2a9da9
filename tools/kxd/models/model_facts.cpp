// Step counts come from asking the encoders for every host speed and
// counting distinct frames: that is what a host can reach, whether the
// descriptor scales an axis field or holds a table of ready-made frames.
// The host guide's codes and their names are the one table of them
// (instance/host_codes.h), so a new code there reaches the table too.
#include "models/model_facts.h"

#include <kxdll/kxdll.h>

#include <cstdint>
#include <set>

#include "encoding/address_field.h"
#include "encoding/command.h"
#include "format/probe_frames.h"
#include "instance/host_codes.h"
#include "panel/capabilities.h"

namespace kxd {

namespace {

using Frame = Bytes;

constexpr int kTopSpeed = 100;  // host speeds run from -100 to 100
// Arguments that find a frame for a code of any kind: a stop and both
// speed directions, the first record by position, preset or output 1.
constexpr int kProbeArguments[] = {0, 1, kTopSpeed, -kTopSpeed};

// frameAt(s) is the frame for signed speed s, or none.
template <typename FrameAt>
SpeedSteps countSteps(FrameAt frameAt) {
  const std::optional<Frame> stop = frameAt(0);
  SpeedSteps steps;
  for (int sign : {-1, 1}) {
    std::set<Frame> distinct;
    for (int s = 1; s <= kTopSpeed; ++s)
      if (std::optional<Frame> f = frameAt(sign * s); f && f != stop) distinct.insert(*f);
    (sign < 0 ? steps.negative : steps.positive) = static_cast<int>(distinct.size());
  }
  return steps;
}

bool serves(const DescriptorStore* store, int code) {
  for (int argument : kProbeArguments)
    if (commandFrame(store, code, argument)) return true;
  return false;
}

void readMoves(DescriptorStore* store, ModelFacts& out) {
  static const char* const kAxes[3] = {"pan", "tilt", "zoom"};
  auto axisFrame = [store](int axis, int speed) {
    return moveFrame(store, axis == 0 ? speed : 0, axis == 1 ? speed : 0, axis == 2 ? speed : 0);
  };
  std::vector<int> moving;
  for (int axis = 0; axis < 3; ++axis) {
    const SpeedSteps steps = countSteps([&](int s) { return axisFrame(axis, s); });
    if (steps.negative == 0 && steps.positive == 0) continue;
    out.axes.push_back({kAxes[axis], steps});
    moving.push_back(axis);
  }
  if (moving.size() < 2) return;
  // Every axis at its top speed: a frame that moves one axis only is that
  // axis's own frame.
  int all[3] = {0, 0, 0};
  for (int axis : moving) all[axis] = kTopSpeed;
  const std::optional<Frame> together = moveFrame(store, all[0], all[1], all[2]);
  out.combinesAxes = together.has_value();
  for (int axis : moving)
    if (together == axisFrame(axis, kTopSpeed)) out.combinesAxes = false;
}

void readCodes(const DescriptorStore* store, ModelFacts& out) {
  for (int code = 0; code <= 255; ++code) {
    const HostCode* meaning = findHostCode(code);
    const kx::CommandClass kind = kx::commandClassOf(code);
    // 104 runs the panel's buttons: no action of its own.
    if (meaning == nullptr || meaning->action == Action::button || kind == kx::CommandClass::kNone)
      continue;
    if (!serves(store, code)) continue;
    CodeFacts c{code, kind, meaning->name, std::nullopt};
    if (kind == kx::CommandClass::kSpeed)
      c.steps = countSteps([&](int s) { return commandFrame(store, code, s); });
    out.codes.push_back(c);
  }
}

}  // namespace

const char* commandClassName(kx::CommandClass commandClass) {
  switch (commandClass) {
    case kx::CommandClass::kNumbered: return "numbered";
    case kx::CommandClass::kSpeed: return "speed";
    case kx::CommandClass::kFixed: return "fixed";
    case kx::CommandClass::kParametrised: return "value";
    case kx::CommandClass::kNone: break;
  }
  return "";
}

ModelFacts readModelFacts(const DriverInstance* instance, const std::string& model,
                          const std::string& file) {
  ModelFacts facts;
  facts.model = model;
  facts.file = file;
  DescriptorStore* store = instance->store;
  facts.interface = interfaceStrings(store);
  std::int32_t first = 0, last = 0;
  if (kx::addressRange(store, &first, &last)) facts.addresses = NumberRange{first, last};
  // The capability document's preset range, which always starts at 1.
  if (const std::int32_t count = kx::presetCount(store); count >= 1)
    facts.presets = NumberRange{1, count};
  readMoves(store, facts);
  readCodes(store, facts);
  return facts;
}

}  // namespace kxd
