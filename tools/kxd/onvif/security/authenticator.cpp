// Which scheme a request offered, which passed, and what a refused client
// is told: a 401 with a challenge where HTTP Digest can still succeed, the
// SOAP fault where only a UsernameToken was tried.
#include "onvif/security/authenticator.h"

#include <stdexcept>

namespace kxd::onvif {
namespace {

TokenOptions tokenOptions(const AuthenticatorOptions& options) {
  TokenOptions out;
  out.acceptPasswordText = options.acceptPasswordText;
  out.createdWindow = options.createdWindow;
  out.nonces = options.tokenNonces;
  return out;
}

DigestOptions digestOptions(const AuthenticatorOptions& options) {
  DigestOptions out;
  out.realm = options.realm;
  out.nonceLifetime = options.digestNonceLifetime;
  out.nonces = options.digestNonces;
  return out;
}

}  // namespace

Authenticator::Authenticator(std::optional<Credentials> credentials, AuthenticatorOptions options)
    : credentials_(std::move(credentials)),
      tokens_(tokenOptions(options)),
      digest_(digestOptions(options)) {
  if (credentials_ && credentials_->user.empty()) {
    throw std::invalid_argument("a password is configured without a user name");
  }
  if (credentials_ && credentials_->password.empty()) {
    throw std::invalid_argument("a user is configured with an empty password");
  }
}

Verdict Authenticator::check(const UsernameToken* tokenOrNull,
                             const std::string& authorizationHeader, const std::string& method,
                             const std::string& target, Clock::time_point now) {
  Verdict verdict;
  if (!credentials_) {
    verdict.answer = Verdict::Answer::Proceed;
    verdict.reason = "no user configured";
    return verdict;
  }
  TokenCheck token;
  if (tokenOrNull != nullptr) {
    token = tokens_.check(*tokenOrNull, *credentials_, now);
    if (token) {
      verdict.answer = Verdict::Answer::Proceed;
      verdict.reason = "UsernameToken";
      return verdict;
    }
  }
  const bool digestOffered = isDigestHeader(authorizationHeader);
  DigestCheck digest;
  if (digestOffered) {
    digest = digest_.verify(authorizationHeader, *credentials_, method, target, now);
    if (digest) {
      verdict.answer = Verdict::Answer::Proceed;
      verdict.reason = "HTTP Digest";
      return verdict;
    }
  }

  if (tokenOrNull != nullptr && !digestOffered) {
    verdict.answer = Verdict::Answer::NotAuthorized;
    verdict.reason = "UsernameToken refused: " + token.reason;
    return verdict;
  }
  verdict.answer = Verdict::Answer::Challenge;
  verdict.challenge = digest_.challenge(digest.stale, now);
  if (digestOffered) {
    verdict.reason = "HTTP Digest refused: " + digest.reason;
  } else if (!authorizationHeader.empty()) {
    verdict.reason = "an Authorization scheme other than Digest (not accepted)";
  } else {
    verdict.reason = "no credentials";
  }
  if (tokenOrNull != nullptr) verdict.reason += "; UsernameToken refused: " + token.reason;
  return verdict;
}

std::string Authenticator::challenge(bool stale, Clock::time_point now) {
  return digest_.challenge(stale, now);
}

}  // namespace kxd::onvif
