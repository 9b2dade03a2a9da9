// What a camera's model can do, found out once, without sending: from its
// capability document (the preset range) and from the encoders the driver
// sends with (which codes make frames, whether moves carry zoom).
#ifndef KXD_ONVIF_CAMERA_CAMERA_TRAITS_H
#define KXD_ONVIF_CAMERA_CAMERA_TRAITS_H

#include <string>
#include <utility>

#include "instance/host_codes.h"  // the codes the cameras send
#include "onvif/camera/camera.h"

struct DriverInstance;

namespace kxd::onvif {

// "<presetRange>1-16</presetRange>" gives (1, 16); (0, -1) when the
// document has no such element or it reads otherwise.
std::pair<int, int> presetRange(const std::string& document);

// For an instance made with its model's name, its capability document and
// its descriptor file's name without ".kxd".
CameraTraits readCameraTraits(const DriverInstance* driver, const std::string& model,
                              const std::string& document, const std::string& descriptorFile);

// True when the stop of the focus or zoom speed command is the very frame
// of the stop move: then one frame holds the whole state of the device (as
// on Pelco-D and Pelco-P), and any command frame ends a running move and a
// move ends a running focus. False where each command runs on its own (VISCA).
bool framesCarryWholeState(const DriverInstance* driver);

}  // namespace kxd::onvif

#endif
