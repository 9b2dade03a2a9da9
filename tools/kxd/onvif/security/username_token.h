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
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "http/limits.h"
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

// Logins one client address may make: the HTTP layer's request budget per
// peer (http::Limits::requestsPerSecond, after a burst of requestBurst),
// which no client gets past, so a share sized from it is one no client at
// that rate can fill.
constexpr std::size_t wholeRateAbove(double perSecond) {
  const auto whole = static_cast<std::size_t>(perSecond);
  return static_cast<double>(whole) < perSecond ? whole + 1 : whole;
}
inline constexpr std::size_t kTokenLoginsPerSecondPerPeer =
    wholeRateAbove(http::Limits{}.requestsPerSecond);
inline constexpr std::size_t kTokenLoginBurstPerPeer = http::Limits{}.requestBurst;

// The share for a peer held to `perSecond` requests after a burst of
// `burst` (a site that raises the HTTP layer's budget raises this with it).
constexpr std::size_t tokenNoncesPerPeerFor(std::size_t perSecond, std::size_t burst) {
  return perSecond * (2 * static_cast<std::size_t>(kCreatedWindow.count()) + 1) + burst;
}

// Nonces kept for one client address. A nonce stays until its Created
// leaves the window: one window for a client whose clock is ours, two for
// one a window ahead, and through the second its time ends in. At the rate
// above for that long, after its burst, 30,150: a client at the HTTP
// layer's limit never finds its share full, and it is far more than a
// video management program sends one camera. Past it that address's new
// tokens are refused ("too many logins"), never one of its nonces
// forgotten while it could be replayed, and no other address notices.
inline constexpr std::size_t kTokenNoncesPerPeer =
    tokenNoncesPerPeerFor(kTokenLoginsPerSecondPerPeer, kTokenLoginBurstPerPeer);

// Nonces kept at once, for every address together: two addresses' full
// shares, about 13 MB when full (some 210 bytes an entry). Only a client
// that knows the password adds one (a nonce is kept only once the digest
// is right). When it is full, the address holding the most nonces gives up
// the one that would leave soonest, so a newcomer's login still passes;
// that opens, for the rest of its window, a replay of that one token of
// the address that holds the most, never a refusal for anyone else.
inline constexpr std::size_t kTokenNonces = 2 * kTokenNoncesPerPeer;

// How long after a nonce's first use, by our clock, the same nonce may come
// again from the same address. Some clients (libonvif among them) make
// their nonce from the time in seconds, so every request they send within
// one second carries the same Nonce, under a Created of that same second
// (to the second, or to the millisecond in libonvif 1.4): refusing the
// second request would refuse their logins and, worse, the Stop that
// follows a move by a fraction of a second. The repeat must come from the
// address that first used the nonce, with a Created in the same second as
// the first one's, and less than this after the first use, counted from
// the first use and not the last, so the exception never outlasts one
// second; a token replayed from another address, under a Created of
// another second, or a second later is still a replay. (A Created other
// than the first one's carries a digest only the password could make.)
inline constexpr std::chrono::seconds kNonceRepeatWindow{1};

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

// The nonces of accepted tokens, each until a given time, with who first
// used it, under which Created, and when; bounded per client address and in
// all (kTokenNoncesPerPeer, kTokenNonces). Thread-safe.
class NonceCache {
 public:
  using Clock = std::chrono::system_clock;
  enum class Use { Fresh, Repeated, Replayed, Full };

  explicit NonceCache(std::size_t capacity = kTokenNonces,
                      std::size_t perPeer = kTokenNoncesPerPeer);

  // Fresh: not seen and now kept until `until`, as first used by `peer`
  // under `created` (parseDateTime's value; nullopt when the token has
  // none). Repeated: seen, and this is the same peer with a Created in the
  // same second as the first one's, less than kNonceRepeatWindow after the
  // first use (see there). Replayed: seen and still kept, and not such a
  // repeat. Full: not seen, and `peer` holds its share already (entries
  // past their time are dropped first), so it is not kept and the token
  // must be refused. When the whole cache is full, the peer holding the
  // most loses its entry that would leave soonest, and the nonce is kept.
  Use use(std::string_view nonce, std::string_view peer,
          std::optional<std::chrono::microseconds> created, Clock::time_point until,
          Clock::time_point now);
  std::size_t size() const;
  // The entries first used by `peer`.
  std::size_t heldBy(std::string_view peer) const;

 private:
  // SHA-256 cut to 128 bits, of a nonce and of its first user's address:
  // every entry the same small size, whatever the client sends.
  using Key = std::array<char, 16>;
  struct Seen {
    Clock::time_point until;
    Clock::time_point first;  // our clock at its first use
    Key peer;
    std::optional<std::chrono::seconds> createdSecond;  // of the first use
  };
  using Entry = std::map<Key, Seen>::iterator;

  void forget(std::multimap<Clock::time_point, Entry>::iterator at);
  void count(const Key& peer, bool add);

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::size_t perPeer_;
  std::map<Key, Seen> seen_;
  std::multimap<Clock::time_point, Entry> byTime_;
  std::map<Key, std::size_t> held_;                  // entries per peer, none at 0
  std::set<std::pair<std::size_t, Key>> byHolding_;  // (entries, peer), most last
};

struct TokenOptions {
  // PasswordText puts the password itself in the request, readable by
  // anyone on the path (plain HTTP), and replayable for ever: refused
  // unless the configuration asks for it.
  bool acceptPasswordText = false;
  std::chrono::seconds createdWindow = kCreatedWindow;
  std::size_t nonces = kTokenNonces;
  std::size_t noncesPerPeer = kTokenNoncesPerPeer;
};

struct TokenCheck {
  bool ok = false;
  // Refused for its nonce alone (used before, or no room to keep it) while
  // the user and the password were right: what lets a Stop through.
  bool nonceRefused = false;
  // For the log, never holding the password: why not, or, when it passed,
  // anything worth noting ("" for a plain pass).
  std::string reason;
  explicit operator bool() const { return ok; }
};

// Checks tokens against one camera's credentials. Thread-safe.
class UsernameTokenVerifier {
 public:
  using Clock = std::chrono::system_clock;

  explicit UsernameTokenVerifier(TokenOptions options = {});

  // PasswordDigest: Nonce and Created required, Created within the window
  // of now, the nonce Base64 and not used before (but for NonceCache's
  // repeat from the same peer), the user ours and the digest right
  // (compared in constant time). The nonce is kept only once the digest is
  // right, so that guesses cannot fill the cache. PasswordText (when
  // accepted): the password compared in constant time; Created and Nonce
  // checked in the same way when present. peer: the client's address.
  TokenCheck check(const UsernameToken& token, const Credentials& credentials,
                   std::string_view peer, Clock::time_point now);

 private:
  TokenOptions options_;
  NonceCache nonces_;
};

}  // namespace kxd::onvif

#endif
