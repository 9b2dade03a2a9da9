// The Digest header reader (the list grammar of HTTP: tokens, quoted
// strings with backslash escapes, optional white space, empty elements),
// the challenge, and the check of credentials against the issued nonces.
#include "onvif/security/http_digest.h"

#include <cctype>

#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"

namespace kxd::onvif {
namespace {

// RFC 9110's tchar.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Unquoted values: tokens, and what clients put there without quotes
// (paths, Base64), stopping where the list grammar needs its characters.
bool isBareValueChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7f && c != ',' && c != '"' && c != '\\';
}

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

bool isWhite(char c) {
  return c == ' ' || c == '\t';
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<DigestParameters> fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

std::string atByte(std::size_t at) {
  return " at byte " + std::to_string(at + 1);
}

// The count of an nc value: exactly 8 hex digits.
std::optional<std::uint32_t> parseCount(std::string_view text) {
  if (text.size() != kNonceCountDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

DigestCheck refuse(std::string reason, bool stale = false) {
  return DigestCheck{false, stale, std::move(reason)};
}

}  // namespace

std::optional<DigestParameters> parseDigestHeader(std::string_view header, std::string* error) {
  if (header.size() > kMaxAuthorizationBytes) {
    return fail(error, "longer than " + std::to_string(kMaxAuthorizationBytes) + " bytes");
  }
  std::size_t at = 0;
  const auto skipWhite = [&] {
    while (at < header.size() && isWhite(header[at])) ++at;
  };
  skipWhite();
  const std::size_t schemeStart = at;
  while (at < header.size() && isTokenChar(header[at])) ++at;
  if (lower(header.substr(schemeStart, at - schemeStart)) != "digest") {
    return fail(error, "not the Digest scheme");
  }
  if (at < header.size() && !isWhite(header[at])) {
    return fail(error, "white space expected after Digest" + atByte(at));
  }

  DigestParameters parameters;
  for (;;) {
    while (at < header.size() && (isWhite(header[at]) || header[at] == ',')) ++at;
    if (at == header.size()) break;
    const std::size_t nameStart = at;
    while (at < header.size() && isTokenChar(header[at])) ++at;
    if (at == nameStart) return fail(error, "a parameter name expected" + atByte(at));
    std::string name = lower(header.substr(nameStart, at - nameStart));
    skipWhite();
    if (at == header.size() || header[at] != '=') {
      return fail(error, "'=' expected after a parameter name" + atByte(at));
    }
    ++at;
    skipWhite();
    std::string value;
    if (at < header.size() && header[at] == '"') {
      const std::size_t open = at++;
      bool closed = false;
      while (at < header.size()) {
        const char c = header[at++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (at == header.size()) break;
          const char escaped = header[at++];
          if (isControl(escaped)) {
            return fail(error, "a control character in a quoted string" + atByte(at - 1));
          }
          value += escaped;
        } else if (isControl(c)) {
          return fail(error, "a control character in a quoted string" + atByte(at - 1));
        } else {
          value += c;
        }
      }
      if (!closed) return fail(error, "a quoted string without its end" + atByte(open));
    } else {
      const std::size_t valueStart = at;
      while (at < header.size() && isBareValueChar(header[at])) ++at;
      if (at == valueStart) return fail(error, "a value expected" + atByte(at));
      value = std::string(header.substr(valueStart, at - valueStart));
    }
    skipWhite();
    if (at < header.size() && header[at] != ',') {
      return fail(error, "',' expected between parameters" + atByte(at));
    }
    if (parameters.size() == kMaxDigestParameters) {
      return fail(error, "more than " + std::to_string(kMaxDigestParameters) + " parameters");
    }
    if (!parameters.emplace(name, std::move(value)).second) {
      return fail(error, "a parameter given twice" + atByte(nameStart));
    }
  }
  if (parameters.empty()) return fail(error, "Digest without parameters");
  return parameters;
}

bool isDigestHeader(std::string_view header) {
  std::size_t at = 0;
  while (at < header.size() && isWhite(header[at])) ++at;
  const std::size_t start = at;
  while (at < header.size() && isTokenChar(header[at])) ++at;
  return lower(header.substr(start, at - start)) == "digest";
}

HttpDigestServer::HttpDigestServer(DigestOptions options)
    : options_(std::move(options)), opaque_(toHex(randomBytes(16))) {
  for (char& c : options_.realm) {
    if (isControl(c) || c == '\t') c = ' ';
  }
}

void HttpDigestServer::forget(IssuedMap::iterator nonce) {
  const auto peer = byPeer_.find(nonce->second.peer);
  peer->second.erase(nonce->second.inPeer);
  if (peer->second.empty()) byPeer_.erase(peer);
  byUse_.erase(nonce->second.inAll);
  byTime_.erase(nonce->second.inTime);
  issued_.erase(nonce);
}

std::string HttpDigestServer::challenge(std::string_view peer, bool stale, Clock::time_point now) {
  std::string nonce = toHex(randomBytes(16));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!byTime_.empty() && byTime_.begin()->first + options_.nonceLifetime < now)
      forget(issued_.find(byTime_.begin()->second));
    if (options_.nonces > 0 && options_.noncesPerPeer > 0) {
      // The peer's own least recently used nonce makes room in its share;
      // only a full table takes one of another's, the least recently used.
      const auto own = byPeer_.find(peer);
      if (own != byPeer_.end() && own->second.size() >= options_.noncesPerPeer) {
        forget(issued_.find(own->second.front()));
      } else if (issued_.size() >= options_.nonces) {
        forget(issued_.find(byUse_.front()));
      }
      std::list<std::string>& mine = byPeer_.try_emplace(std::string(peer)).first->second;
      Issued issued{now,
                    0,
                    std::string(peer),
                    mine.insert(mine.end(), nonce),
                    byUse_.insert(byUse_.end(), nonce),
                    byTime_.emplace(now, nonce)};
      issued_.emplace(nonce, std::move(issued));
    }
  }
  std::string value = "Digest realm=" + quoted(options_.realm) + ", qop=\"" + kQopAuth +
                      "\", nonce=\"" + nonce + "\", opaque=\"" + opaque_ + "\", algorithm=MD5";
  if (stale) value += ", stale=true";
  return value;
}

DigestCheck HttpDigestServer::verify(std::string_view authorization, const Credentials& credentials,
                                     std::string_view method, std::string_view target,
                                     Clock::time_point now) {
  std::string error;
  const std::optional<DigestParameters> parsed = parseDigestHeader(authorization, &error);
  if (!parsed) return refuse("the Authorization header is malformed: " + error);
  const DigestParameters& p = *parsed;
  const auto get = [&](const char* name) -> const std::string* {
    const auto found = p.find(name);
    return found == p.end() ? nullptr : &found->second;
  };
  // Without qop (RFC 2069's form) there is no count and no cnonce, and so
  // nothing to stop a replay: those three are required like the rest.
  for (const char* name :
       {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"}) {
    if (get(name) == nullptr) return refuse(std::string("the Authorization header has no ") + name);
  }
  const std::string* userhash = get("userhash");
  if (userhash != nullptr && lower(*userhash) == "true") {
    return refuse("hashed user names (userhash=true) are not accepted");
  }
  const std::string* algorithmName = get("algorithm");
  const std::optional<DigestAlgorithm> algorithm =
      parseDigestAlgorithm(algorithmName != nullptr ? *algorithmName : "");
  if (!algorithm) return refuse("the algorithm is neither MD5 nor SHA-256");
  if (*get("qop") != kQopAuth) return refuse("qop is not auth");
  if (*get("realm") != options_.realm) return refuse("the realm is not ours");
  if (*get("uri") != target) return refuse("the uri is not the request's target");
  const std::string* opaque = get("opaque");
  if (opaque != nullptr && *opaque != opaque_) return refuse("the opaque value is not ours");
  const std::optional<std::uint32_t> count = parseCount(*get("nc"));
  if (!count) return refuse("nc is not 8 hex digits");
  if (*count == 0) return refuse("nc is 00000000; counts start at 00000001");
  if (get("cnonce")->empty()) return refuse("the cnonce is empty");

  const bool userRight = constantTimeEquals(*get("username"), credentials.user);
  const std::string expected = httpDigestResponse(
      *algorithm, *get("username"), options_.realm, credentials.password.reveal(), method,
      *get("uri"), *get("nonce"), *get("nc"), *get("cnonce"), *get("qop"));
  const bool responseRight = constantTimeEquals(lower(*get("response")), expected);
  if (!userRight) return refuse("unknown user");
  if (!responseRight) return refuse("wrong response (wrong password?)");

  std::lock_guard<std::mutex> lock(mutex_);
  const auto issued = issued_.find(*get("nonce"));
  if (issued == issued_.end()) return refuse("the nonce is not one we issued, or forgotten", true);
  if (issued->second.at + options_.nonceLifetime < now) return refuse("the nonce expired", true);
  if (*count <= issued->second.lastCount) {
    return refuse("nc is not above the last count for its nonce (a replay?)", true);
  }
  issued->second.lastCount = *count;
  std::list<std::string>& mine = byPeer_.find(issued->second.peer)->second;
  mine.splice(mine.end(), mine, issued->second.inPeer);
  byUse_.splice(byUse_.end(), byUse_, issued->second.inAll);
  return DigestCheck{true, false, ""};
}

std::size_t HttpDigestServer::issuedNonces() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return issued_.size();
}

std::size_t HttpDigestServer::issuedTo(std::string_view peer) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = byPeer_.find(peer);
  return found == byPeer_.end() ? 0 : found->second.size();
}

}  // namespace kxd::onvif
