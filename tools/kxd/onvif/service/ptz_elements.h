// The PTZ node, configuration and configuration options of a camera, as
// the PTZ service answers them and the media profile carries them: the
// generic continuous velocity spaces (-1..1) for pan/tilt when the model
// moves and for zoom when it zooms, the limits of the generic position
// spaces for the same axes, its preset count, home and auxiliaries.
#ifndef KXD_ONVIF_SERVICE_PTZ_ELEMENTS_H
#define KXD_ONVIF_SERVICE_PTZ_ELEMENTS_H

#include <chrono>
#include <string>

#include "onvif/camera/camera.h"
#include "onvif/service/operation.h"

namespace kxd::onvif {

// What a move lasts without a Timeout, and the longest Timeout taken; the
// camera's defaults are the same.
constexpr std::chrono::milliseconds kDefaultPtzTimeout{10000};
constexpr std::chrono::milliseconds kLongestPtzTimeout{60000};
// The shortest Timeout a move takes (PTZTimeout's Min): a shorter one is
// refused, as the configuration options tell clients.
constexpr std::chrono::milliseconds kShortestPtzTimeout{1000};

// element: the qualified name to write, "tptz:PTZNode" or "tt:PTZNode".
std::string ptzNode(const CameraTraits& traits, const char* element);
std::string ptzConfiguration(const CameraTraits& traits, const char* element);
// The content of PTZConfigurationOptions (spaces and the timeout range).
std::string ptzConfigurationOptions(const CameraTraits& traits);

}  // namespace kxd::onvif

#endif
