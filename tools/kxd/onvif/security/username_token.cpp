// The UsernameToken check: the xs:dateTime reader, the nonce cache and the
// verifier. Every refusal names the rule broken in fixed words, never a
// text from the token, so no reason can carry a password.
#include "onvif/security/username_token.h"

#include <algorithm>
#include <cstdint>

#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"

namespace kxd::onvif {
namespace {

using std::chrono::microseconds;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool digits(std::size_t count, int& value) {
    if (text_.size() - at_ < count) return false;
    value = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const char c = text_[at_ + k];
      if (!isDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    return true;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool atDigit() const { return at_ < text_.size() && isDigit(text_[at_]); }
  char next() { return text_[at_++]; }
  bool done() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

TokenCheck refuse(std::string reason) {
  return TokenCheck{false, false, std::move(reason)};
}

// The user and the password were right; only the nonce is refused.
TokenCheck refuseNonce(std::string reason) {
  return TokenCheck{false, true, std::move(reason)};
}

// SHA-256 cut to 128 bits (NonceCache's Key).
std::array<char, 16> keyOf(std::string_view text) {
  std::array<char, 16> key{};
  const std::string hash = sha256(text);
  std::copy(hash.begin(), hash.begin() + key.size(), key.begin());
  return key;
}

}  // namespace

std::optional<microseconds> parseDateTime(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  Reader in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!(in.digits(4, year) && in.take('-') && in.digits(2, month) && in.take('-') &&
        in.digits(2, day) && in.take('T') && in.digits(2, hour) && in.take(':') &&
        in.digits(2, minute) && in.take(':') && in.digits(2, second))) {
    return std::nullopt;
  }
  std::int64_t micros = 0;
  if (in.take('.')) {
    int count = 0;
    for (; in.atDigit(); ++count) {
      const int digit = in.next() - '0';
      if (count < 6) micros = micros * 10 + digit;
    }
    if (count == 0) return std::nullopt;
    for (; count < 6; ++count) micros *= 10;
  }
  int offsetMinutes = 0;
  if (!in.take('Z')) {
    int sign = 0;
    if (in.take('+')) {
      sign = 1;
    } else if (in.take('-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    int offsetHours = 0, offsetMinute = 0;
    if (!(in.digits(2, offsetHours) && in.take(':') && in.digits(2, offsetMinute))) {
      return std::nullopt;
    }
    if (offsetHours > 14 || offsetMinute > 59 || (offsetHours == 14 && offsetMinute != 0)) {
      return std::nullopt;
    }
    offsetMinutes = sign * (offsetHours * 60 + offsetMinute);
  }
  if (!in.done()) return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
    return std::nullopt;
  }
  if (minute > 59 || second > 59) return std::nullopt;
  if (hour > 24 || (hour == 24 && (minute != 0 || second != 0 || micros != 0))) {
    return std::nullopt;
  }
  const std::int64_t seconds =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second - std::int64_t{offsetMinutes} * 60;
  return microseconds(seconds * 1'000'000 + micros);
}

NonceCache::NonceCache(std::size_t capacity, std::size_t perPeer)
    : capacity_(capacity), perPeer_(perPeer) {}

void NonceCache::count(const Key& peer, bool add) {
  std::size_t& held = held_[peer];
  byHolding_.erase({held, peer});
  held = add ? held + 1 : held - 1;
  if (held == 0) {
    held_.erase(peer);
  } else {
    byHolding_.emplace(held, peer);
  }
}

void NonceCache::forget(std::multimap<Clock::time_point, Entry>::iterator at) {
  count(at->second->second.peer, false);
  seen_.erase(at->second);
  byTime_.erase(at);
}

NonceCache::Use NonceCache::use(std::string_view nonce, std::string_view peer,
                                std::optional<microseconds> created, Clock::time_point until,
                                Clock::time_point now) {
  const Key key = keyOf(nonce);
  const Key from = keyOf(peer);
  std::optional<std::chrono::seconds> second;
  if (created) second = std::chrono::floor<std::chrono::seconds>(*created);

  std::lock_guard<std::mutex> lock(mutex_);
  // An entry is kept while its time is now or later, matching the window's
  // own test (Created + window >= now), so no nonce is dropped while its
  // token could still pass.
  while (!byTime_.empty() && byTime_.begin()->first < now) forget(byTime_.begin());
  const auto found = seen_.find(key);
  if (found != seen_.end()) {
    const Seen& seen = found->second;
    const bool repeat = second && seen.createdSecond == second && seen.peer == from &&
                        now >= seen.first && now - seen.first < kNonceRepeatWindow;
    return repeat ? Use::Repeated : Use::Replayed;
  }
  const auto held = held_.find(from);
  if (capacity_ == 0 || (held != held_.end() ? held->second : 0) >= perPeer_) return Use::Full;
  if (seen_.size() >= capacity_) {
    // The peer holding the most gives up its entry that leaves soonest:
    // the shortest replay this can open, and only for that peer's tokens.
    const Key most = byHolding_.rbegin()->second;
    auto victim = byTime_.begin();
    while (victim->second->second.peer != most) ++victim;
    forget(victim);
  }
  const auto entry = seen_.emplace(key, Seen{until, now, from, second}).first;
  byTime_.emplace(until, entry);
  count(from, true);
  return Use::Fresh;
}

std::size_t NonceCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_.size();
}

std::size_t NonceCache::heldBy(std::string_view peer) const {
  const Key from = keyOf(peer);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto held = held_.find(from);
  return held == held_.end() ? 0 : held->second;
}

UsernameTokenVerifier::UsernameTokenVerifier(TokenOptions options)
    : options_(options), nonces_(options.nonces, options.noncesPerPeer) {}

TokenCheck UsernameTokenVerifier::check(const UsernameToken& token, const Credentials& credentials,
                                        std::string_view peer, Clock::time_point now) {
  for (const std::string* text :
       {&token.username, &token.password, &token.passwordType, &token.nonce, &token.created}) {
    if (text->size() > kMaxTokenTextBytes) return refuse("a UsernameToken text is too long");
  }
  const bool digest = token.passwordType == kPasswordDigestType;
  const bool text = token.passwordType.empty() || token.passwordType == kPasswordTextType;
  if (!digest && !text)
    return refuse("the Password Type is neither PasswordDigest nor PasswordText");
  if (text && !options_.acceptPasswordText) {
    return refuse(
        "PasswordText is refused (the password would cross the network readable); "
        "send PasswordDigest");
  }
  if (digest && token.nonce.empty()) return refuse("a PasswordDigest without a Nonce");
  if (digest && token.created.empty()) return refuse("a PasswordDigest without Created");

  // Created: in the window of our clock. The nonce is kept until Created
  // leaves it (from now, when a PasswordText token has no Created).
  Clock::time_point keepUntil = now + options_.createdWindow;
  std::optional<microseconds> created;
  if (!token.created.empty()) {
    created = parseDateTime(token.created);
    if (!created) return refuse("Created is not an xs:dateTime with a time zone");
    const microseconds ahead =
        *created - std::chrono::duration_cast<microseconds>(now.time_since_epoch());
    if (ahead < -microseconds(options_.createdWindow)) {
      return refuse("Created is older than the window allows (is the client's clock right?)");
    }
    if (ahead > microseconds(options_.createdWindow)) {
      return refuse(
          "Created lies further ahead than the window allows (is the client's clock right?)");
    }
    keepUntil = now + std::chrono::duration_cast<Clock::duration>(ahead) + options_.createdWindow;
  }

  std::optional<std::string> nonce;
  if (!token.nonce.empty()) {
    nonce = base64Decode(token.nonce);
    if (!nonce) return refuse("the Nonce is not Base64");
    if (nonce->empty() || nonce->size() > kMaxNonceBytes) {
      return refuse("the Nonce is empty or longer than " + std::to_string(kMaxNonceBytes) +
                    " bytes");
    }
  }

  const bool userRight = constantTimeEquals(token.username, credentials.user);
  bool passwordRight = false;
  if (digest) {
    const std::optional<std::string> sent = base64Decode(token.password);
    const std::string expected =
        wsPasswordDigest(*nonce, token.created, credentials.password.reveal());
    passwordRight = sent && constantTimeEquals(*sent, expected);
  } else {
    passwordRight = constantTimeEquals(token.password, credentials.password.reveal());
  }
  if (!userRight) return refuse("unknown user");
  if (!passwordRight) return refuse(digest ? "wrong password digest" : "wrong password");

  if (nonce) {
    switch (nonces_.use(*nonce, peer, created, keepUntil, now)) {
      case NonceCache::Use::Fresh: break;
      case NonceCache::Use::Repeated:
        return TokenCheck{true, false,
                          "its Nonce again, from the same address, under a Created of the same "
                          "second, within a second of its first use"};
      case NonceCache::Use::Replayed: return refuseNonce("the Nonce was used before (a replay)");
      case NonceCache::Use::Full:
        return refuseNonce(
            "too many logins from this address within the Created window; try again later");
    }
  }
  return TokenCheck{true, false, ""};
}

}  // namespace kxd::onvif
