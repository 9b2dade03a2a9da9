// Every trait asks the encoder for a frame into a buffer of its own and
// sends nothing, so reading them never reaches the line.
#include "onvif/camera/camera_traits.h"

#include <kxdll/kxdll.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>

#include "encoding/command.h"
#include "format/interface_text.h"
#include "format/probe_frames.h"
#include "instance/instance_traits.h"

namespace kxd::onvif {

namespace {

bool encodes(const DescriptorStore* store, int code, int argument) {
  return commandFrame(store, code, argument).has_value();
}

bool moves(DescriptorStore* store, int pan, int tilt) {
  return moveFrame(store, pan, tilt, 0).has_value();
}

// A number of up to five digits at text[at], and where it ends.
std::optional<int> numberAt(const std::string& text, std::size_t at, std::size_t* end) {
  std::size_t i = at;
  int value = 0;
  while (i < text.size() && i - at < 5 && text[i] >= '0' && text[i] <= '9')
    value = value * 10 + (text[i++] - '0');
  if (i == at) return std::nullopt;
  *end = i;
  return value;
}

}  // namespace

std::pair<int, int> presetRange(const std::string& document) {
  const std::string open = "<presetRange>", close = "</presetRange>";
  const std::pair<int, int> none{0, -1};
  std::size_t at = document.find(open);
  if (at == std::string::npos) return none;
  at += open.size();
  std::size_t end = 0;
  std::optional<int> first = numberAt(document, at, &end);
  if (!first || end >= document.size() || document[end] != '-') return none;
  std::optional<int> last = numberAt(document, end + 1, &end);
  if (!last || document.compare(end, close.size(), close) != 0) return none;
  return {*first, *last};
}

CameraTraits readCameraTraits(const DriverInstance* driver, const std::string& model,
                              const std::string& document, const std::string& descriptorFile) {
  CameraTraits t;
  t.model = model;
  t.descriptorFile = descriptorFile;
  DescriptorStore* store = driver->store;
  t.panTilt = moves(store, 100, 0) || moves(store, 0, 100);
  t.zoom = readInstanceTraits(driver).zoom;
  std::tie(t.presetFirst, t.presetLast) = presetRange(document);
  t.presetStore = encodes(store, kSetPresetCode, 1) && encodes(store, kGoToPresetCode, 1);
  t.presetClear = encodes(store, kClearPresetCode, 1);
  t.home = encodes(store, kHomeCode, 0);
  for (int n = kAuxiliaryFirst; n <= kAuxiliaryLast; ++n)
    if (encodes(store, kAuxiliaryOnCode, n) && encodes(store, kAuxiliaryOffCode, n))
      t.auxiliaries.push_back(n);
  t.focusMove = encodes(store, kFocusSpeedCode, -100) && encodes(store, kFocusSpeedCode, 0) &&
                encodes(store, kFocusSpeedCode, 100);
  t.autoFocus = encodes(store, kAutoFocusCode, 0) && encodes(store, kManualFocusCode, 0);
  t.interfaceSettings = interfaceStrings(store).settings;
  return t;
}

bool framesCarryWholeState(const DriverInstance* driver) {
  const std::optional<Bytes> stop = moveFrame(driver->store, 0, 0, 0);
  if (!stop) return false;
  for (int code : {kFocusSpeedCode, kZoomSpeedCode})
    if (commandFrame(driver->store, code, 0) == stop) return true;
  return false;
}

std::vector<std::string> auxiliaryCommands(const CameraTraits& traits) {
  std::vector<std::string> texts;
  for (int n : traits.auxiliaries) {
    texts.push_back("tt:Aux" + std::to_string(n) + "|on");
    texts.push_back("tt:Aux" + std::to_string(n) + "|off");
  }
  return texts;
}

}  // namespace kxd::onvif
