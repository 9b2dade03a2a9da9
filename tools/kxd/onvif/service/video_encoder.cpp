#include "onvif/service/video_encoder.h"

#include "onvif/service/device_markup.h"
#include "onvif/service/operation.h"

namespace kxd::onvif {

namespace {

using markup::element;

std::string number(int value) {
  return std::to_string(value);
}

// A tt:IntRange that holds one value.
std::string only(const char* tag, int value) {
  return element(tag, element("tt:Min", number(value)) + element("tt:Max", number(value)));
}

// tt:H264Options' content: ResolutionsAvailable, GovLengthRange,
// FrameRateRange, EncodingIntervalRange, H264ProfilesSupported.
std::string h264Options() {
  return element("tt:ResolutionsAvailable", videoResolution()) +
         only("tt:GovLengthRange", kGovLength) + only("tt:FrameRateRange", kFrameRate) +
         only("tt:EncodingIntervalRange", 1) + element("tt:H264ProfilesSupported", kH264Profile);
}

}  // namespace

std::string videoResolution() {
  return element("tt:Width", number(kVideoWidth)) + element("tt:Height", number(kVideoHeight));
}

std::string videoEncoderConfiguration(const char* tag) {
  const std::string rate = element("tt:FrameRateLimit", number(kFrameRate)) +
                           element("tt:EncodingInterval", "1") +
                           element("tt:BitrateLimit", number(kBitrateKbps));
  const std::string h264 =
      element("tt:GovLength", number(kGovLength)) + element("tt:H264Profile", kH264Profile);
  // The schema requires Multicast; the address 0.0.0.0 says there is none.
  const std::string multicast =
      element("tt:Address", element("tt:Type", "IPv4") + element("tt:IPv4Address", "0.0.0.0")) +
      element("tt:Port", "0") + element("tt:TTL", "0") + element("tt:AutoStart", "false");
  // tt:ConfigurationEntity (Name, UseCount: the one profile uses it), then
  // Encoding, Resolution, Quality, RateControl, (MPEG4), H264, Multicast,
  // SessionTimeout.
  return std::string("<") + tag + " token=\"" + kEncoderConfigurationToken + "\">" +
         element("tt:Name", "video encoder") + element("tt:UseCount", "1") +
         element("tt:Encoding", "H264") + element("tt:Resolution", videoResolution()) +
         element("tt:Quality", number(kEncoderQuality)) + element("tt:RateControl", rate) +
         element("tt:H264", h264) + element("tt:Multicast", multicast) +
         element("tt:SessionTimeout", "PT60S") + "</" + tag + ">";
}

std::string videoEncoderConfigurationOptions() {
  // QualityRange, (JPEG, MPEG4), H264, Extension; the extension's H264
  // (tt:H264Options2) repeats the options and adds the bitrate range.
  return only("tt:QualityRange", kEncoderQuality) + element("tt:H264", h264Options()) +
         element("tt:Extension",
                 element("tt:H264", h264Options() + only("tt:BitrateRange", kBitrateKbps)));
}

}  // namespace kxd::onvif
