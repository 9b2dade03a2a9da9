// The video a profile describes: the one video source, and the one encoder
// configuration every profile carries with its options. kxd onvif never
// sees the video (an encoder in front of the camera serves it), so these
// say what the stream is assumed to be, and nothing here can be changed.
// Element order as onvif.xsd (ver10 schema) gives tt:VideoEncoderConfiguration
// and tt:VideoEncoderConfigurationOptions.
#ifndef KXD_ONVIF_SERVICE_VIDEO_ENCODER_H
#define KXD_ONVIF_SERVICE_VIDEO_ENCODER_H

#include <string>

namespace kxd::onvif {

// What the stream is assumed to be: H.264 Main at the video source's size
// and rate. Clients use it to size their players; the stream itself tells
// them the truth.
constexpr int kVideoWidth = 1920;
constexpr int kVideoHeight = 1080;
constexpr int kFrameRate = 25;
constexpr int kBitrateKbps = 4096;
constexpr int kGovLength = 50;  // an I-frame every two seconds
constexpr int kEncoderQuality = 5;
constexpr const char* kH264Profile = "Main";

// tt:Width and tt:Height of the video source, for every element of type
// tt:VideoResolution.
std::string videoResolution();

// The encoder configuration as the element tag ("tt:VideoEncoderConfiguration",
// "trt:Configuration"...): the one text GetProfiles, GetProfile and the
// encoder operations answer.
std::string videoEncoderConfiguration(const char* tag);

// The content of tt:VideoEncoderConfigurationOptions: each range holds
// the configuration's own value only, since the configuration cannot be
// set.
std::string videoEncoderConfigurationOptions();

}  // namespace kxd::onvif

#endif
