// The one object per camera that the SOAP services ask whether a request
// may go on: WS-Security UsernameToken or HTTP Digest against the camera's
// credentials, and, when neither passes, which answer the client gets.
#ifndef KXD_ONVIF_SECURITY_AUTHENTICATOR_H
#define KXD_ONVIF_SECURITY_AUTHENTICATOR_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "onvif/security/http_digest.h"
#include "onvif/security/password.h"
#include "onvif/security/username_token.h"

namespace kxd::onvif {

struct AuthenticatorOptions {
  std::string realm = "kxd onvif";  // HTTP Digest's realm
  // See TokenOptions: plain-text passwords are refused unless asked for.
  bool acceptPasswordText = false;
  std::chrono::seconds createdWindow = kCreatedWindow;
  std::size_t tokenNonces = kTokenNonces;
  std::size_t tokenNoncesPerPeer = kTokenNoncesPerPeer;
  std::chrono::seconds digestNonceLifetime = kDigestNonceLifetime;
  std::size_t digestNonces = kDigestNonces;
  std::size_t digestNoncesPerPeer = kDigestNoncesPerPeer;
};

// What a request offers to log in with, and what it is.
struct LoginAttempt {
  const UsernameToken* token = nullptr;  // the SOAP header's UsernameToken, or none
  std::string authorization;             // the Authorization field, "" when absent
  std::string method;                    // HTTP Digest hashes the method
  std::string target;                    // and the request target as sent
  std::string peer;                      // the client's address, "127.0.0.1"
  // A Stop (PTZ or focus): carried out whenever the user and the password
  // are right, even when the nonce is refused (used before, expired, its
  // count spent, or no room to keep it), since refusing it leaves the
  // camera moving. Nothing else gets this.
  bool stop = false;
};

struct Verdict {
  enum class Answer {
    Proceed,        // allowed: run the operation
    Challenge,      // HTTP 401 with WWW-Authenticate: challenge
    NotAuthorized,  // the SOAP fault env:Sender / ter:NotAuthorized
  };
  Answer answer = Answer::NotAuthorized;
  // For the log: how it passed ("no user configured", "UsernameToken",
  // "HTTP Digest") or why not. Never holds the password, nor any text of the
  // request, so it is safe to log; it is not meant for the client.
  std::string reason;
  std::string challenge;  // the WWW-Authenticate value, with Answer::Challenge
  // The request offered no credentials at all (no UsernameToken, no
  // Authorization): the first half of every HTTP Digest exchange, a
  // client asking how to log in, not a refusal worth a log line.
  bool nothingOffered = false;
  // Let through only for being a Stop (LoginAttempt::stop): the password
  // right, the nonce refused. The request log says so beside its result.
  bool onlyAsStop = false;
  bool allowed() const { return answer == Answer::Proceed; }
  explicit operator bool() const { return allowed(); }
};

// Thread-safe: the services of one camera call it from every request's
// thread. Not copyable (it holds the nonces of its camera).
class Authenticator {
 public:
  using Clock = std::chrono::system_clock;

  // Without credentials everything is allowed. With them, the user name and
  // the password must not be empty (std::invalid_argument), so that a
  // configuration mistake never opens the camera.
  explicit Authenticator(std::optional<Credentials> credentials, AuthenticatorOptions options = {});
  Authenticator(const Authenticator&) = delete;
  Authenticator& operator=(const Authenticator&) = delete;

  // True when a user is configured (every operation not open before login
  // then needs one).
  bool required() const { return credentials_.has_value(); }

  // now: our clock, for Created and the nonces' lifetime. Either scheme
  // that passes lets the request go on; so does a Stop whose password is
  // right though its nonce is refused. Otherwise a failed UsernameToken
  // without an HTTP Digest attempt gets NotAuthorized; a failed HTTP
  // Digest, or nothing offered at all (an Authorization of another scheme,
  // such as Basic, counts as nothing) gets Challenge, with stale=true when
  // the digest was right but its nonce no longer good.
  Verdict check(const LoginAttempt& attempt, Clock::time_point now);

  // A WWW-Authenticate value with a fresh nonce, issued to `peer` (the
  // client's address).
  std::string challenge(std::string_view peer, bool stale, Clock::time_point now = Clock::now());

 private:
  std::optional<Credentials> credentials_;
  UsernameTokenVerifier tokens_;
  HttpDigestServer digest_;
};

}  // namespace kxd::onvif

#endif
