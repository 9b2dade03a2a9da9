// The state file of kxd onvif: for each camera, by its key, the presets a
// client made (token, number, name), so that they survive a restart.
// Several cameras share one file; every read and write of the process
// goes through one lock, and a write replaces the file in one step.
#ifndef KXD_ONVIF_CAMERA_PRESET_STATE_H
#define KXD_ONVIF_CAMERA_PRESET_STATE_H

#include <optional>
#include <string>
#include <vector>

#include "onvif/camera/camera.h"

namespace kxd::onvif {

// The presets kept under key; none when the file does not exist or has no
// such key. Nothing, and why in *error (naming the file), when the file
// exists but cannot be read or is no state file.
std::optional<std::vector<Preset>> readPresets(const std::string& path, const std::string& key,
                                               std::string* error);

// Replaces key's presets and keeps every other key as it was. False, and
// why in *error, when the file cannot be written, or exists but cannot be
// read: a file this process cannot understand is never overwritten.
bool writePresets(const std::string& path, const std::string& key,
                  const std::vector<Preset>& presets, std::string* error);

}  // namespace kxd::onvif

#endif
