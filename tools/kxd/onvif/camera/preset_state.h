// The state file of kxd onvif: for each camera, by its key, the presets a
// client made (token, number, name), so that they survive a restart.
// Several cameras share one file; every read and write of the process
// goes through one lock, and a write replaces the file in one step. Only
// a regular file is read: a FIFO, a device or a link is refused at once.
#ifndef KXD_ONVIF_CAMERA_PRESET_STATE_H
#define KXD_ONVIF_CAMERA_PRESET_STATE_H

#include <cstdint>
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

// A camera's presets at one moment. Numbers grow across the process: a
// camera takes its snapshot under its own lock and writes it after, so two
// writes may run in either order, and the later snapshot must stay.
struct PresetSnapshot {
  std::vector<Preset> presets;
  std::uint64_t number = 0;
};
PresetSnapshot takePresetSnapshot(std::vector<Preset> presets);

// Replaces key's presets and keeps every other key as it was. False, and
// why in *error, when the file cannot be written, or exists but cannot be
// read: a file this process cannot understand is never overwritten. A
// snapshot older than one already written for key is not written: the
// outcome of that later write is the answer.
bool writePresets(const std::string& path, const std::string& key, const PresetSnapshot& snapshot,
                  std::string* error);

}  // namespace kxd::onvif

#endif
