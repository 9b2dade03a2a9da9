#include "onvif/service/dispatcher.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string_view>

#include "format/text.h"
#include "instance/model_names.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

constexpr const char* kSoapContentType = "application/soap+xml; charset=utf-8";

std::string faultText(const SoapFault& f) {
  return (f.subsubcode.empty() ? (f.subcode.empty() ? f.code : f.subcode) : f.subsubcode) + ": " +
         f.reason;
}

// The name as a record shows it: printable ASCII as itself, every other
// byte (controls, UTF-8 or not) as \xHH, cut at kShownOperationName bytes
// with the whole length after it.
std::string shownName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size() && i < kShownOperationName; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (name.size() > kShownOperationName) out += "...(" + std::to_string(name.size()) + " bytes)";
  return out;
}

bool isServicePath(const std::string& path) {
  for (const char* p : {kDevicePath, kMediaPath, kPtzPath, kImagingPath})
    if (path == p) return true;
  return false;
}

// The PTZ and focus Stops: a client that cannot stop what it started
// leaves the camera moving, so these alone pass with a right password
// under a refused nonce (LoginAttempt::stop).
bool isStop(const Operation* o) {
  if (o == nullptr || std::string(o->name) != "Stop") return false;
  const std::string ns = o->ns;
  return ns == ns::kPtz || ns == ns::kImaging;
}

}  // namespace

std::string requestLogLine(const RequestRecord& r, bool json) {
  if (json)
    // A byte that is still not UTF-8 is replaced rather than thrown on, so
    // that every record makes its line.
    return nlohmann::json{{"time", r.time},
                          {"camera", latin1ToUtf8(r.camera)},
                          {"client", utf8OrLatin1(r.client)},
                          {"operation", utf8OrLatin1(r.operation)},
                          {"driver", utf8OrLatin1(r.driver)},
                          {"result", latin1ToUtf8(r.result)}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r.time + "  " + terminalPath(r.client) + "  " + terminalText(r.camera) + "  " +
         terminalPath(r.operation) + "  " + (r.driver.empty() ? "-" : terminalPath(r.driver)) +
         "  " + terminalText(r.result);
}

Dispatcher::Dispatcher(const DeviceInfo& device, const CameraTraits& traits, Camera* camera,
                       Authenticator* authenticator, Logger log)
    : device_(device),
      traits_(traits),
      camera_(camera),
      authenticator_(authenticator),
      log_(std::move(log)) {
  for (auto table : {deviceOperations, mediaOperations, ptzOperations, imagingOperations})
    for (Operation& o : table()) operations_.push_back(std::move(o));
}

void Dispatcher::handle(const http::Request& request, http::Response& response) {
  RequestRecord record{utcTimeText(), device_.name, request.peer, "-", "", ""};
  auto answerFault = [&](const SoapFault& fault, int status) {
    response.status = status;
    response.set(soapFaultEnvelope(fault), kSoapContentType);
    record.result = faultText(fault);
    log_(record);
  };
  if (!isServicePath(request.path)) {
    response.status = 404;
    response.set("no such service\n", "text/plain");
    return;
  }
  if (request.method != "POST") {
    response.status = 405;
    response.setHeader("Allow", "POST");
    response.set("SOAP requests are POSTed\n", "text/plain");
    return;
  }
  // Authentication comes before any fault the body could earn: a client
  // that offers no credentials learns how to log in (HTTP Digest sends its
  // first request with an empty body), and nothing of what this device
  // serves. Only an operation open before login runs without them.
  SoapFault fault;
  std::optional<SoapRequest> soap = parseSoapRequest(request.body, &fault);
  const Operation* operation = nullptr;
  if (soap) {
    record.operation = shownName(soap->operation.localName());
    for (const Operation& o : operations_)
      if (soap->operation.is(o.ns, o.name)) operation = &o;
  }
  Verdict verdict;
  verdict.answer = Verdict::Answer::Proceed;
  if (authenticator_ && !(operation && operation->open)) {
    UsernameToken token;
    if (soap && soap->token) {
      token.username = soap->token->username;
      token.password = soap->token->password;
      token.passwordType = soap->token->passwordType;
      token.nonce = soap->token->nonce;
      token.created = soap->token->created;
    }
    LoginAttempt attempt;
    attempt.token = soap && soap->token ? &token : nullptr;
    attempt.authorization = request.header("Authorization");
    attempt.method = request.method;
    attempt.target = request.target;
    attempt.peer = request.peer;
    attempt.stop = isStop(operation);
    verdict = authenticator_->check(attempt, Authenticator::Clock::now());
    if (!verdict.allowed()) {
      // The reason is for our log; the client hears only that it is refused.
      const bool challenge = verdict.answer == Verdict::Answer::Challenge;
      if (challenge) response.setHeader("WWW-Authenticate", verdict.challenge);
      // Counted by the HTTP layer against the peer's budget of refusals.
      response.credentialsRefused = true;
      response.status = challenge ? 401 : 400;
      response.set(soapFaultEnvelope(notAuthorized()), kSoapContentType);
      if (verdict.nothingOffered) return;
      record.result = "ter:NotAuthorized: " + verdict.reason;
      log_(record);
      return;
    }
  }
  if (!soap) return answerFault(fault, fault.httpStatus());
  if (!operation) {
    const std::string uri = soap->operation.namespaceUri();
    return answerFault(actionNotSupported(record.operation + " in " +
                                          (uri.empty() ? "no namespace" : shownName(uri)) +
                                          " is not served by this device"),
                       500);
  }
  OperationContext context{*soap, device_, traits_, camera_};
  OperationResult result = operation->run(context);
  record.driver = result.driver;
  if (result.fault) return answerFault(*result.fault, result.fault->httpStatus());
  response.status = 200;
  response.set(soapEnvelope(result.body), kSoapContentType);
  record.result = verdict.onlyAsStop ? "ok; " + verdict.reason : "ok";
  log_(record);
}

}  // namespace kxd::onvif
