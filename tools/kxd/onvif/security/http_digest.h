// HTTP Digest, the server's side: the WWW-Authenticate challenge with a
// fresh nonce, the reader of "Authorization: Digest ...", and the check of
// a response against the camera's credentials and the nonces we issued.
#ifndef KXD_ONVIF_SECURITY_HTTP_DIGEST_H
#define KXD_ONVIF_SECURITY_HTTP_DIGEST_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/limits.h"
#include "onvif/security/password.h"

namespace kxd::onvif {

// An Authorization header holds a few short parameters and the request
// target; 4 KiB is ten times what a client sends to /onvif/ptz_service.
// Longer, and it is refused before it is read.
inline constexpr std::size_t kMaxAuthorizationBytes = 4096;
// Credentials carry nine parameters, a challenge six; more is not a client.
inline constexpr std::size_t kMaxDigestParameters = 16;
// How long a nonce we issued is good for. A client reuses one nonce for
// many requests (nc counts them); when it expires the client gets
// stale=true and takes a new one without asking its user again, so a short
// lifetime costs one round trip now and then, and limits the time a nonce
// seen on the wire is worth anything.
inline constexpr std::chrono::seconds kDigestNonceLifetime{5 * 60};
// Nonces remembered for one client address. Each 401 issues one, and
// anyone may ask for 401s, so past this the address's own least recently
// used nonce is forgotten (costing its client a stale=true round trip,
// never letting a request through), and no other address's. A client
// keeps one nonce per connection and uses it for many requests, or asks
// for a new one each time and uses it at once: 64 holds one for each
// connection the HTTP layer lets one address open
// (http::Limits::connectionsPerPeer) and the 401s it lets one address
// meet at once (http::Limits::unauthenticatedBurst), with room to spare.
inline constexpr std::size_t kDigestNoncesPerPeer = 64;
static_assert(kDigestNoncesPerPeer >=
                  http::Limits{}.connectionsPerPeer + http::Limits{}.unauthenticatedBurst,
              "a share of nonces holds what the HTTP layer lets one peer ask for at once");
// Nonces remembered at once, for every address together: 64 addresses'
// full shares, about 4 MB when full. Past it the least recently used of
// all is forgotten (issued longest ago, or used longest ago): a flood of
// challenges from many addresses then takes nonces that nobody answers
// before those of clients that use theirs.
inline constexpr std::size_t kDigestNonces = 64 * kDigestNoncesPerPeer;

// The parameters of a Digest header, names in lower case, values with
// their quotes and escapes undone.
using DigestParameters = std::map<std::string, std::string>;

// Reads "Digest name=value, name="quoted \" value", ..." (credentials, or a
// challenge): the scheme without regard to case, parameters in any order,
// values quoted or not, white space and empty list elements where HTTP
// allows them. nullopt, with *error saying what and at which byte (never
// quoting the header), for another scheme, a duplicate parameter, a
// control character, an unterminated string, more than kMaxDigestParameters
// or more than kMaxAuthorizationBytes.
std::optional<DigestParameters> parseDigestHeader(std::string_view header,
                                                  std::string* error = nullptr);

// True when the header's scheme is Digest (whatever follows).
bool isDigestHeader(std::string_view header);

struct DigestOptions {
  // The realm clients show their users and hash into HA1. Control
  // characters are replaced, so it cannot break the header it goes in.
  std::string realm = "kxd onvif";
  std::chrono::seconds nonceLifetime = kDigestNonceLifetime;
  std::size_t nonces = kDigestNonces;
  std::size_t noncesPerPeer = kDigestNoncesPerPeer;
};

struct DigestCheck {
  bool ok = false;
  // The response was right for its nonce but the nonce is no longer good
  // (expired, forgotten, or its count used): the client should retry with
  // the new nonce, stale=true, without asking for the password again.
  bool stale = false;
  std::string reason;  // why not, for the log; never holds the password
  explicit operator bool() const { return ok; }
};

// One camera's issued nonces and their counts. Thread-safe.
class HttpDigestServer {
 public:
  using Clock = std::chrono::system_clock;

  explicit HttpDigestServer(DigestOptions options = {});

  // A WWW-Authenticate value: realm, qop="auth", a fresh nonce (16 random
  // bytes, hex), opaque, algorithm=MD5, and stale=true when asked. The
  // nonce is remembered as issued to `peer` (the client's address), in its
  // share (kDigestNoncesPerPeer).
  std::string challenge(std::string_view peer, bool stale, Clock::time_point now);

  // The Authorization header against the credentials: username, realm and
  // opaque ours, uri the request target exactly, qop=auth with nc (8 hex
  // digits) and cnonce, algorithm MD5 or SHA-256, the response right
  // (compared in constant time), the nonce one we issued within its
  // lifetime and nc above every count accepted with it before. A count is
  // recorded only for a right response, so guesses cannot spoil a nonce;
  // so is the use that keeps a nonce from being the least recently used.
  DigestCheck verify(std::string_view authorization, const Credentials& credentials,
                     std::string_view method, std::string_view target, Clock::time_point now);

  const std::string& realm() const { return options_.realm; }
  std::size_t issuedNonces() const;
  // The nonces remembered as issued to `peer`.
  std::size_t issuedTo(std::string_view peer) const;

 private:
  struct Issued {
    Clock::time_point at;
    std::uint32_t lastCount = 0;  // the highest nc accepted; 0 before the first
    std::string peer;
    // Where it is in its peer's byUse, in byUse_ and in byTime_.
    std::list<std::string>::iterator inPeer, inAll;
    std::multimap<Clock::time_point, std::string>::iterator inTime;
  };
  using IssuedMap = std::map<std::string, Issued, std::less<>>;

  void forget(IssuedMap::iterator nonce);

  mutable std::mutex mutex_;
  DigestOptions options_;
  std::string opaque_;
  IssuedMap issued_;
  // Least recently used first (issued, or a right response under it): of
  // each address, and of all.
  std::map<std::string, std::list<std::string>, std::less<>> byPeer_;
  std::list<std::string> byUse_;
  std::multimap<Clock::time_point, std::string> byTime_;  // by issue, oldest first
};

}  // namespace kxd::onvif

#endif
