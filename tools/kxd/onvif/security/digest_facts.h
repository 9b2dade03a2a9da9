// The protocol facts of the two ways ONVIF clients log in, in one place so
// that they can be checked against the public documents they come from:
//   - OASIS Web Services Security UsernameToken Profile 1.0 (2004), section
//     3.1 (Password Type, PasswordDigest, Nonce and Created), with the
//     namespaces of OASIS Web Services Security SOAP Message Security 1.0;
//   - RFC 7616 (HTTP Digest Access Authentication, 2015), sections 3.3 (the
//     challenge: stale, opaque, algorithm) and 3.4 (the response, A1, A2);
//     it obsoletes RFC 2617 (1999) and keeps its MD5 formulas, whose worked
//     example is RFC 2617 section 3.5.
#ifndef KXD_ONVIF_SECURITY_DIGEST_FACTS_H
#define KXD_ONVIF_SECURITY_DIGEST_FACTS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kxd::onvif {

// --- WS-Security UsernameToken -------------------------------------------

// The wsse: and wsu: namespaces of SOAP Message Security 1.0.
inline constexpr const char* kWsseNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr const char* kWsuNamespace =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

// wsse:Password/@Type. Without the attribute a password is PasswordText.
inline constexpr const char* kPasswordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";
inline constexpr const char* kPasswordTextType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordText";

// wsse:Nonce/@EncodingType: the nonce travels Base64, and Base64 is also the
// default when the attribute is absent.
inline constexpr const char* kBase64BinaryEncoding =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0"
    "#Base64Binary";

// PasswordDigest = Base64(SHA-1(nonce + created + password)), where nonce
// is the nonce's bytes (decoded from Base64), created the wsu:Created text
// exactly as sent, and password the password's UTF-8 bytes. Returns the 20
// raw bytes of the SHA-1, before Base64.
std::string wsPasswordDigest(std::string_view nonceBytes, std::string_view created,
                             std::string_view password);

// --- HTTP Digest ---------------------------------------------------------

enum class DigestAlgorithm { Md5, Sha256 };

// The algorithm parameter's value: "MD5" (also when the parameter is
// absent) or "SHA-256", without regard to case. The "-sess" variants and
// anything else: nullopt.
std::optional<DigestAlgorithm> parseDigestAlgorithm(std::string_view name);
const char* digestAlgorithmName(DigestAlgorithm algorithm);  // "MD5", "SHA-256"

// H(data): lowercase hex of MD5 or SHA-256.
std::string digestHash(DigestAlgorithm algorithm, std::string_view data);

// The only quality of protection we offer: authentication, no body
// integrity ("auth-int" would hash the whole body).
inline constexpr const char* kQopAuth = "auth";
// nc is exactly 8 hex digits, the count of requests the client made with
// one nonce, starting at 00000001.
inline constexpr std::size_t kNonceCountDigits = 8;

// With qop=auth:
//   HA1 = H(username ":" realm ":" password)
//   HA2 = H(method ":" digest-uri)
//   response = H(HA1 ":" nonce ":" nc ":" cnonce ":" qop ":" HA2)
// as lowercase hex.
std::string httpDigestResponse(DigestAlgorithm algorithm, std::string_view username,
                               std::string_view realm, std::string_view password,
                               std::string_view method, std::string_view uri,
                               std::string_view nonce, std::string_view nc, std::string_view cnonce,
                               std::string_view qop);

}  // namespace kxd::onvif

#endif
