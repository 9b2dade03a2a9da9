#include "onvif/service/dispatcher.h"

#include <ctime>

#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

constexpr const char* kSoapContentType = "application/soap+xml; charset=utf-8";

std::string faultText(const SoapFault& f) {
  return (f.subsubcode.empty() ? (f.subcode.empty() ? f.code : f.subcode) : f.subsubcode) + ": " +
         f.reason;
}

bool isServicePath(const std::string& path) {
  for (const char* p : {kDevicePath, kMediaPath, kPtzPath, kImagingPath})
    if (path == p) return true;
  return false;
}

}  // namespace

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
  SoapFault fault;
  std::optional<SoapRequest> soap = parseSoapRequest(request.body, &fault);
  if (!soap) return answerFault(fault, fault.httpStatus());
  record.operation = std::string(soap->operation.localName());
  const Operation* operation = nullptr;
  const std::string uri = soap->operation.namespaceUri();
  for (const Operation& o : operations_)
    if (soap->operation.is(o.ns, o.name)) operation = &o;
  if (!operation)
    return answerFault(
        actionNotSupported(record.operation + " in " + (uri.empty() ? "no namespace" : uri) +
                           " is not served by this device"),
        500);
  if (!operation->open && authenticator_) {
    UsernameToken token;
    if (soap->token) {
      token.username = soap->token->username;
      token.password = soap->token->password;
      token.passwordType = soap->token->passwordType;
      token.nonce = soap->token->nonce;
      token.created = soap->token->created;
    }
    const Verdict verdict =
        authenticator_->check(soap->token ? &token : nullptr, request.header("Authorization"),
                              request.method, request.target, Authenticator::Clock::now());
    if (!verdict.allowed()) {
      // The reason is for our log; the client hears only that it is refused.
      const bool challenge = verdict.answer == Verdict::Answer::Challenge;
      if (challenge) response.setHeader("WWW-Authenticate", verdict.challenge);
      response.status = challenge ? 401 : 400;
      response.set(soapFaultEnvelope(notAuthorized()), kSoapContentType);
      record.result = "ter:NotAuthorized: " + verdict.reason;
      log_(record);
      return;
    }
  }
  OperationContext context{*soap, device_, traits_, camera_};
  OperationResult result = operation->run(context);
  record.driver = result.driver;
  if (result.fault) return answerFault(*result.fault, result.fault->httpStatus());
  response.status = 200;
  response.set(soapEnvelope(result.body), kSoapContentType);
  record.result = "ok";
  log_(record);
}

}  // namespace kxd::onvif
