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

// How much of an operation's name the log and a fault repeat: ONVIF's
// longest names are some forty characters; a longer one is cut there and
// its length given, so that no client can write lines of its choosing, or
// of any length, into the log.
constexpr std::size_t kShownOperationName = 64;

struct RequestRecord {
  std::string time;    // UTC, "2026-12-25T07:50:01Z"
  std::string camera;  // the device's name
  std::string client;  // the peer's address
  // "ContinuousMove", or "-" when none was read. Printable ASCII: other
  // bytes as \xHH, and no more than kShownOperationName of the name.
  std::string operation;
  std::string driver;  // what the camera was asked, "" when nothing
  // "ok" ("ok; " and how, for a Stop let through under a refused nonce),
  // or the fault's subcode and reason.
  std::string result;
};

// A record as a line of the request log, without its newline: the fields
// two blanks apart, or (json) one JSON object. Either way valid UTF-8 with
// no control character, whatever bytes the record holds (descriptor texts
// are Latin-1; a client's bytes need not be text at all).
std::string requestLogLine(const RequestRecord& record, bool json);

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
