// What a camera's model can do, found out once, without sending: from its
// capability document (the preset range) and from the encoders the driver
// sends with (which codes make frames, whether moves carry zoom).
#ifndef KXD_ONVIF_CAMERA_CAMERA_TRAITS_H
#define KXD_ONVIF_CAMERA_CAMERA_TRAITS_H

#include <string>
#include <utility>

#include "onvif/camera/camera.h"

struct DriverInstance;

namespace kxd::onvif {

// The host guide's command codes that the cameras use.
constexpr int kFocusSpeedCode = 19;
constexpr int kZoomSpeedCode = 21;
constexpr int kAutoFocusCode = 33;
constexpr int kManualFocusCode = 34;
constexpr int kHomeCode = 37;
constexpr int kClearPresetCode = 65;
constexpr int kAuxiliaryOnCode = 66;
constexpr int kAuxiliaryOffCode = 67;
constexpr int kGotoPresetCode = 102;
constexpr int kStorePresetCode = 103;
// Auxiliary outputs are numbered 1 to 8 in every shipped descriptor.
constexpr int kAuxiliaryLast = 8;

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
