// The two PTZ requests the benchmark sends, as a client writes them: SOAP
// 1.2 envelopes for ContinuousMove and Stop, with or without a WS-Security
// UsernameToken (PasswordDigest, a fresh nonce and Created each time).
#ifndef KXD_ONVIF_BENCH_SOAP_REQUESTS_H
#define KXD_ONVIF_BENCH_SOAP_REQUESTS_H

#include <optional>
#include <string>

namespace kxd::onvif::bench {

inline constexpr const char* kPtzPath = "/onvif/ptz_service";

struct Login {
  std::string user;
  std::string password;
};

// pan and tilt velocities in -1..1; no Timeout, so the default applies.
std::string continuousMoveRequest(double pan, double tilt, const std::optional<Login>& login);
// Stops pan/tilt and zoom.
std::string stopRequest(const std::optional<Login>& login);

}  // namespace kxd::onvif::bench

#endif
