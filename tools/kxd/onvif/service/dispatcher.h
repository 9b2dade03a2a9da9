// One camera's SOAP requests, from the HTTP layer to an operation and
// back: the envelope read, the operation found by the namespace and local
// name of the body's element (on any of the device's service paths), the
// sender authenticated before any fault the body could earn, the operation
// run, the answer or fault written, and one record of it all for the
// request log (but for a bare request for the HTTP Digest challenge).
#ifndef KXD_ONVIF_SERVICE_DISPATCHER_H
#define KXD_ONVIF_SERVICE_DISPATCHER_H

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "http/message.h"
#include "onvif/security/authenticator.h"
#include "onvif/service/operation.h"

namespace kxd::onvif {

// A SOAP request is a few KiB; a client has no reason to send more.
constexpr std::size_t kSoapBodyLimit = 64 * 1024;

struct RequestRecord {
  std::string time;       // UTC, "2026-12-25T07:50:01Z"
  std::string camera;     // the device's name
  std::string client;     // the peer's address
  std::string operation;  // "ContinuousMove", or "-" when none was read
  std::string driver;     // what the camera was asked, "" when nothing
  // "ok" ("ok; " and how, for a Stop let through under a refused nonce),
  // or the fault's subcode and reason.
  std::string result;
};

class Dispatcher {
 public:
  using Logger = std::function<void(const RequestRecord&)>;

  // authenticator may be null: no user is configured.
  Dispatcher(const DeviceInfo& device, const CameraTraits& traits, Camera* camera,
             Authenticator* authenticator, Logger log);

  void handle(const http::Request& request, http::Response& response);

 private:
  const DeviceInfo& device_;
  const CameraTraits& traits_;
  Camera* camera_;
  Authenticator* authenticator_;
  Logger log_;
  std::vector<Operation> operations_;
};

}  // namespace kxd::onvif

#endif
