// What the security tests share: instants written as xs:dateTime, and a
// client's side of both schemes (a UsernameToken with its digest, an
// Authorization header with its response), built from the formulas the
// known-answer tests check against the public worked examples.
#ifndef KXD_ONVIF_TESTS_SECURITY_FIXTURE_H
#define KXD_ONVIF_TESTS_SECURITY_FIXTURE_H

#include <chrono>
#include <stdexcept>
#include <string>

#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"
#include "onvif/security/http_digest.h"
#include "onvif/security/username_token.h"

namespace kxd::onvif::testing {

using Clock = std::chrono::system_clock;

// A password no reason or message may ever contain.
inline const char* const kSecret = "Zebra-Secret-7319";

inline Clock::time_point at(const char* dateTime) {
  const auto since = parseDateTime(dateTime);
  if (!since) throw std::invalid_argument(dateTime);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(*since));
}

inline UsernameToken digestToken(const std::string& user, const std::string& password,
                                 const std::string& nonceBytes, const std::string& created) {
  UsernameToken token;
  token.username = user;
  token.passwordType = kPasswordDigestType;
  token.nonce = base64Encode(nonceBytes);
  token.created = created;
  token.password = base64Encode(wsPasswordDigest(nonceBytes, created, password));
  return token;
}

// The client's side of HTTP Digest: what it answers a challenge with.
struct DigestClient {
  std::string user = "admin";
  std::string password = kSecret;
  std::string realm;
  std::string nonce;
  std::string opaque;
  std::string method = "POST";
  std::string uri = "/onvif/ptz_service";
  std::string nc = "00000001";
  std::string cnonce = "0a4f113b";
  std::string qop = "auth";
  std::string algorithm;  // "" sends none (MD5)

  // Takes realm, nonce and opaque from a WWW-Authenticate value.
  static DigestClient answering(const std::string& challenge) {
    const auto parameters = parseDigestHeader(challenge);
    if (!parameters) throw std::invalid_argument(challenge);
    DigestClient client;
    client.realm = parameters->at("realm");
    client.nonce = parameters->at("nonce");
    client.opaque = parameters->at("opaque");
    return client;
  }

  std::string response() const {
    const auto kind = parseDigestAlgorithm(algorithm);
    return httpDigestResponse(kind ? *kind : DigestAlgorithm::Md5, user, realm, password, method,
                              uri, nonce, nc, cnonce, qop);
  }

  std::string header() const { return headerWith(response()); }

  std::string headerWith(const std::string& response) const {
    std::string out = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" +
                      nonce + "\", uri=\"" + uri + "\", qop=" + qop + ", nc=" + nc + ", cnonce=\"" +
                      cnonce + "\", response=\"" + response + "\"";
    if (!opaque.empty()) out += ", opaque=\"" + opaque + "\"";
    if (!algorithm.empty()) out += ", algorithm=" + algorithm;
    return out;
  }
};

}  // namespace kxd::onvif::testing

#endif
