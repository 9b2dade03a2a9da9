// The frame the driver would send for a command or a move, asked of its
// encoders without sending anything: how the tools learn what a model
// serves (kxd serve's traits, kxd onvif's cameras, kxd models --table).
#ifndef KXD_FORMAT_PROBE_FRAMES_H
#define KXD_FORMAT_PROBE_FRAMES_H

#include <optional>

#include "descriptor/store.h"
#include "format/bytes.h"

namespace kxd {

// Every move frame fits, as the host guide says.
constexpr int kMoveFrameCapacity = 64;

// Nothing when the driver would send nothing.
std::optional<Bytes> commandFrame(const DescriptorStore* store, int code, int argument);
std::optional<Bytes> moveFrame(DescriptorStore* store, int pan, int tilt, int zoom);

}  // namespace kxd

#endif
