// The two digest formulas of digest_facts.h, and the names of the HTTP
// Digest algorithms.
#include "onvif/security/digest_facts.h"

#include <cctype>

#include "onvif/security/crypto.h"

namespace kxd::onvif {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += ':';
    out += part;
  }
  return out;
}

}  // namespace

std::string wsPasswordDigest(std::string_view nonceBytes, std::string_view created,
                             std::string_view password) {
  std::string input;
  input.reserve(nonceBytes.size() + created.size() + password.size());
  input.append(nonceBytes).append(created).append(password);
  std::string digest = sha1(input);
  wipe(input);
  return digest;
}

std::optional<DigestAlgorithm> parseDigestAlgorithm(std::string_view name) {
  if (name.empty() || equalsNoCase(name, "MD5")) return DigestAlgorithm::Md5;
  if (equalsNoCase(name, "SHA-256")) return DigestAlgorithm::Sha256;
  return std::nullopt;
}

const char* digestAlgorithmName(DigestAlgorithm algorithm) {
  return algorithm == DigestAlgorithm::Sha256 ? "SHA-256" : "MD5";
}

std::string digestHash(DigestAlgorithm algorithm, std::string_view data) {
  return toHex(algorithm == DigestAlgorithm::Sha256 ? sha256(data) : md5(data));
}

std::string httpDigestResponse(DigestAlgorithm algorithm, std::string_view username,
                               std::string_view realm, std::string_view password,
                               std::string_view method, std::string_view uri,
                               std::string_view nonce, std::string_view nc, std::string_view cnonce,
                               std::string_view qop) {
  std::string a1 = joined({username, realm, password});
  const std::string ha1 = digestHash(algorithm, a1);
  wipe(a1);
  const std::string ha2 = digestHash(algorithm, joined({method, uri}));
  return digestHash(algorithm, joined({ha1, nonce, nc, cnonce, qop, ha2}));
}

}  // namespace kxd::onvif
