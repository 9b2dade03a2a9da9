// kxd onvif --operations: what each ONVIF operation does on each model of a
// directory, read from the cameras' traits, as docs/onvif.md shows it.
#include "onvif/operations_table.h"

#include <kxdll/kxdll.h>

#include <functional>
#include <memory>
#include <vector>

#include "instance/host_codes.h"
#include "instance/model_instance.h"
#include "onvif/camera/camera.h"

namespace kxd::onvif {

namespace {

constexpr const char* kRefused = "fault";

// "code 37", "codes 33/34".
std::string codeText(int code) {
  return "code " + std::to_string(code);
}
std::string codesText(int first, int second) {
  return "codes " + std::to_string(first) + "/" + std::to_string(second);
}

std::string zoomText(const CameraTraits& t) {
  if (t.zoom == "move") return "zoom in the move";
  if (t.zoom == "command") return "zoom by " + codeText(kZoomSpeedCode);
  return "";
}

std::string moveText(const CameraTraits& t) {
  std::string out = t.panTilt ? "`kxdll_movePtz`" : "";
  const std::string zoom = zoomText(t);
  if (!zoom.empty()) out += (out.empty() ? "" : ", ") + zoom;
  return out.empty() ? kRefused : out;
}

std::string presetText(const CameraTraits& t, int code) {
  if (t.presetCount() == 0) return kRefused;
  return codeText(code) + " (" + std::to_string(t.presetFirst) + "–" +
         std::to_string(t.presetLast) + ")";
}

std::string removeText(const CameraTraits& t) {
  if (t.presetCount() == 0) return kRefused;
  return t.presetClear ? presetText(t, kClearPresetCode) : "the name forgotten";
}

std::string auxText(const CameraTraits& t) {
  if (t.auxiliaries.empty()) return kRefused;
  return "tt:Aux" + std::to_string(t.auxiliaries.front()) + "–" +
         std::to_string(t.auxiliaries.back()) + ": " +
         codesText(kAuxiliaryOnCode, kAuxiliaryOffCode);
}

struct Row {
  const char* operation;
  std::function<std::string(const CameraTraits&)> cell;
};

}  // namespace

std::optional<std::string> operationsTable(const std::string& directory, std::string* error) {
  std::vector<std::string> models;
  try {
    for (const ListedModel& m : listModels(linkedInEntryPoints(), directory))
      models.push_back(m.name);
  } catch (const InputError& e) {
    *error = e.what();
    return std::nullopt;
  }
  if (models.empty()) {
    *error = directory + " lists no model";
    return std::nullopt;
  }
  std::vector<CameraTraits> traits;
  for (const std::string& model : models) {
    CameraOptions options;
    options.directory = directory;
    options.model = model;
    std::unique_ptr<Camera> camera = Camera::open(
        options, [](const std::uint8_t*, std::size_t) { return std::string(); }, error);
    if (!camera) return std::nullopt;
    traits.push_back(camera->traits());
  }
  const Row rows[] = {
      {"ContinuousMove, Stop", moveText},
      {"GetPresets",
       [](const CameraTraits& t) {
         return t.presetCount() == 0 ? std::string(kRefused)
                                     : std::to_string(t.presetCount()) + ", with their names";
       }},
      {"SetPreset", [](const CameraTraits& t) { return presetText(t, kSetPresetCode); }},
      {"GotoPreset", [](const CameraTraits& t) { return presetText(t, kGoToPresetCode); }},
      {"RemovePreset", removeText},
      {"GotoHomePosition",
       [](const CameraTraits& t) { return t.home ? codeText(kHomeCode) : std::string(kRefused); }},
      {"SetHomePosition", [](const CameraTraits&) { return std::string(kRefused); }},
      {"SendAuxiliaryCommand", auxText},
      {"AbsoluteMove, RelativeMove", [](const CameraTraits&) { return std::string(kRefused); }},
      {"Imaging Move, Stop (focus)",
       [](const CameraTraits& t) {
         return t.focusMove ? codeText(kFocusSpeedCode) : std::string(kRefused);
       }},
      {"SetImagingSettings (AutoFocusMode)",
       [](const CameraTraits& t) {
         return t.autoFocus ? codesText(kAutoFocusCode, kManualFocusCode) : std::string(kRefused);
       }},
  };
  std::string out = "| Operation |";
  std::string rule = "|---|";
  for (const CameraTraits& t : traits) {
    out += " " + t.model + " |";
    rule += "---|";
  }
  out += "\n" + rule + "\n";
  for (const Row& row : rows) {
    out += std::string("| ") + row.operation + " |";
    for (const CameraTraits& t : traits) out += " " + row.cell(t) + " |";
    out += "\n";
  }
  return out;
}

}  // namespace kxd::onvif
