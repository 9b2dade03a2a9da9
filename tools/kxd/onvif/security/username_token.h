// WS-Security UsernameToken, the login ONVIF clients put in the SOAP header:
// the digest check against the camera's credentials, the Created window,
// and the cache that refuses a nonce seen before.
#ifndef KXD_ONVIF_SECURITY_USERNAME_TOKEN_H
#define KXD_ONVIF_SECURITY_USERNAME_TOKEN_H

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "onvif/security/password.h"

namespace kxd::onvif {

// The texts of a wsse:UsernameToken as the SOAP header gives them (element
// texts and the Type attribute, entities resolved, nothing else changed: the
// digest is computed over Created exactly as sent). "" for what is absent.
struct UsernameToken {
  std::string username;
  std::string password;      // a Base64 digest, or with PasswordText the password
  std::string passwordType;  // Password/@Type; absent means PasswordText
  std::string nonce;         // Base64
  std::string created;       // xs:dateTime
};

// How far Created may lie from our clock, either way. Clients compute
// Created from their own clock, and many never ask for ours
// (GetSystemDateAndTime), so a few minutes of drift must pass; the window
// is also how long a captured token could be replayed were its nonce not
// kept, and so how long the nonce cache must keep each nonce.
inline constexpr std::chrono::seconds kCreatedWindow{5 * 60};

// Nonces kept at once. A nonce stays until its Created leaves the window:
// one window for a client whose clock is ours, two for one a window ahead.
// 8192 holds 27 logins a second of the first, 6 of the second, far more
// than a video management program sends one camera, in about 1 MB. Past
// it tokens are refused, never a nonce forgotten while it could still be
// replayed.
inline constexpr std::size_t kTokenNonces = 8192;

// Nonces are 16 to 20 random bytes in practice; a longer one is refused.
inline constexpr std::size_t kMaxNonceBytes = 64;
// Each text of a token: a SHA-1 digest is 28 characters, a dateTime about
// 30; the cap keeps a hostile token from costing anything to examine.
inline constexpr std::size_t kMaxTokenTextBytes = 256;

// An xs:dateTime with its time zone ("Z" or "+hh:mm"/"-hh:mm") and optional
// fraction of a second, as time since 1970-01-01T00:00:00Z to the
// microsecond (further digits are dropped). Years 0001 to 9999; 24:00:00
// is the next day's start; white space around it is ignored. nullopt for
// anything else, a dateTime without a time zone included: it names no
// instant.
std::optional<std::chrono::microseconds> parseDateTime(std::string_view text);

// The nonces of accepted tokens, each until a given time. Thread-safe.
class NonceCache {
 public:
  using Clock = std::chrono::system_clock;
  enum class Use { Fresh, Replayed, Full };

  explicit NonceCache(std::size_t capacity = kTokenNonces);

  // Fresh: not seen and now kept until `until`. Replayed: seen and still
  // kept. Full: not seen, and no room (entries past their time are dropped
  // first), so it is not kept and the token must be refused.
  Use use(std::string_view nonce, Clock::time_point until, Clock::time_point now);
  std::size_t size() const;

 private:
  // A nonce's SHA-256, cut to 128 bits: every entry the same small size,
  // whatever the client sends.
  using Key = std::array<char, 16>;

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::map<Key, Clock::time_point> seen_;
  std::multimap<Clock::time_point, std::map<Key, Clock::time_point>::iterator> byTime_;
};

struct TokenOptions {
  // PasswordText puts the password itself in the request, readable by
  // anyone on the path (plain HTTP), and replayable for ever: refused
  // unless the configuration asks for it.
  bool acceptPasswordText = false;
  std::chrono::seconds createdWindow = kCreatedWindow;
  std::size_t nonces = kTokenNonces;
};

struct TokenCheck {
  bool ok = false;
  std::string reason;  // why not, for the log; never holds the password
  explicit operator bool() const { return ok; }
};

// Checks tokens against one camera's credentials. Thread-safe.
class UsernameTokenVerifier {
 public:
  using Clock = std::chrono::system_clock;

  explicit UsernameTokenVerifier(TokenOptions options = {});

  // PasswordDigest: Nonce and Created required, Created within the window
  // of now, the nonce Base64 and not used before, the user ours and the
  // digest right (compared in constant time). The nonce is kept only once
  // the digest is right, so that guesses cannot fill the cache.
  // PasswordText (when accepted): the password compared in constant time;
  // Created and Nonce checked in the same way when present.
  TokenCheck check(const UsernameToken& token, const Credentials& credentials,
                   Clock::time_point now);

 private:
  TokenOptions options_;
  NonceCache nonces_;
};

}  // namespace kxd::onvif

#endif
