// Which scheme a request offered, which passed, and what a refused client
// is told: a 401 with a challenge where HTTP Digest can still succeed, the
// SOAP fault where only a UsernameToken was tried; and the one exception,
// a Stop with the right password under a refused nonce.
#include "onvif/security/authenticator.h"

#include <stdexcept>

namespace kxd::onvif {
namespace {

TokenOptions tokenOptions(const AuthenticatorOptions& options) {
  TokenOptions out;
  out.acceptPasswordText = options.acceptPasswordText;
  out.createdWindow = options.createdWindow;
  out.nonces = options.tokenNonces;
  out.noncesPerPeer = options.tokenNoncesPerPeer;
  return out;
}

DigestOptions digestOptions(const AuthenticatorOptions& options) {
  DigestOptions out;
  out.realm = options.realm;
  out.nonceLifetime = options.digestNonceLifetime;
  out.nonces = options.digestNonces;
  out.noncesPerPeer = options.digestNoncesPerPeer;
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

Verdict Authenticator::check(const LoginAttempt& attempt, Clock::time_point now) {
  Verdict verdict;
  const auto proceed = [&verdict](std::string reason) {
    verdict.answer = Verdict::Answer::Proceed;
    verdict.reason = std::move(reason);
    return verdict;
  };
  if (!credentials_) return proceed("no user configured");
  TokenCheck token;
  if (attempt.token != nullptr) {
    token = tokens_.check(*attempt.token, *credentials_, attempt.peer, now);
    if (token) {
      return proceed(token.reason.empty() ? "UsernameToken"
                                          : "UsernameToken (" + token.reason + ")");
    }
  }
  const bool digestOffered = isDigestHeader(attempt.authorization);
  DigestCheck digest;
  if (digestOffered) {
    digest =
        digest_.verify(attempt.authorization, *credentials_, attempt.method, attempt.target, now);
    if (digest) return proceed("HTTP Digest");
  }
  // A stale digest is a right response under a nonce no longer good.
  if (attempt.stop && (token.nonceRefused || digest.stale)) {
    verdict.onlyAsStop = true;
    return proceed(
        token.nonceRefused
            ? "UsernameToken, nonce refused: " + token.reason + "; a Stop is always carried out"
            : "HTTP Digest, nonce refused: " + digest.reason + "; a Stop is always carried out");
  }

  if (attempt.token != nullptr && !digestOffered) {
    verdict.answer = Verdict::Answer::NotAuthorized;
    verdict.reason = "UsernameToken refused: " + token.reason;
    return verdict;
  }
  verdict.answer = Verdict::Answer::Challenge;
  verdict.challenge = digest_.challenge(attempt.peer, digest.stale, now);
  if (digestOffered) {
    verdict.reason = "HTTP Digest refused: " + digest.reason;
  } else if (!attempt.authorization.empty()) {
    verdict.reason = "an Authorization scheme other than Digest (not accepted)";
  } else {
    verdict.reason = "no credentials";
    verdict.nothingOffered = true;
  }
  if (attempt.token != nullptr) verdict.reason += "; UsernameToken refused: " + token.reason;
  return verdict;
}

std::string Authenticator::challenge(std::string_view peer, bool stale, Clock::time_point now) {
  return digest_.challenge(peer, stale, now);
}

}  // namespace kxd::onvif
