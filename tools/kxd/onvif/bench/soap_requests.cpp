// The envelopes, and the UsernameToken's digest made with the same
// formula a client uses: Base64(SHA-1(nonce + created + password)).
#include "soap_requests.h"

#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"
#include "onvif/service/operation.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif::bench {

namespace {

// Clients send 16 random bytes.
constexpr std::size_t kNonceBytes = 16;

std::string securityHeader(const Login& login) {
  const std::string nonce = randomBytes(kNonceBytes);
  const std::string created = utcTimeText();
  const std::string digest = base64Encode(wsPasswordDigest(nonce, created, login.password));
  return std::string("<wsse:Security xmlns:wsse=\"") + ns::kSecurity + "\" xmlns:wsu=\"" +
         ns::kSecurityUtility + "\"><wsse:UsernameToken><wsse:Username>" + login.user +
         "</wsse:Username><wsse:Password Type=\"" + kPasswordDigestType + "\">" + digest +
         "</wsse:Password><wsse:Nonce>" + base64Encode(nonce) + "</wsse:Nonce><wsu:Created>" +
         created + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

std::string envelope(const std::string& operation, const std::string& arguments,
                     const std::optional<Login>& login) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") +
         ns::kSoapEnvelope + "\"><s:Header>" + (login ? securityHeader(*login) : "") +
         "</s:Header><s:Body><p:" + operation + " xmlns:p=\"" + ns::kPtz + "\" xmlns:tt=\"" +
         ns::kSchema + "\"><p:ProfileToken>" + kProfileToken + "</p:ProfileToken>" + arguments +
         "</p:" + operation + "></s:Body></s:Envelope>";
}

}  // namespace

std::string continuousMoveRequest(double pan, double tilt, const std::optional<Login>& login) {
  return envelope("ContinuousMove",
                  "<p:Velocity><tt:PanTilt x=\"" + std::to_string(pan) + "\" y=\"" +
                      std::to_string(tilt) + "\"/></p:Velocity>",
                  login);
}

std::string stopRequest(const std::optional<Login>& login) {
  return envelope("Stop", "<p:PanTilt>true</p:PanTilt><p:Zoom>true</p:Zoom>", login);
}

}  // namespace kxd::onvif::bench
