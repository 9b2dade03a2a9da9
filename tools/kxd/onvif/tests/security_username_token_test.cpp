// WS-Security UsernameToken: the xs:dateTime reader, the verifier's rules
// (digest, Created window, Base64, PasswordText off by default) and the
// nonce cache (replay refused, but for a client's repeat within its
// second; bounded, never forgetting a live nonce).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "onvif/security/username_token.h"
#include "security_fixture.h"

namespace kxd::onvif {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Clock;
using testing::digestToken;
using testing::kSecret;

// The client's address in every check that is not about addresses.
const char* const kPeer = "192.0.2.7";

TEST(DateTime, ReadsInstantsWithTheirTimeZone) {
  constexpr std::int64_t kGuide = 1284623445;  // 2010-09-16T07:50:45Z
  const std::pair<const char*, std::int64_t> cases[] = {
      {"2010-09-16T07:50:45Z", kGuide * 1'000'000},
      {"2010-09-16T07:50:45.123Z", kGuide * 1'000'000 + 123'000},
      {"2010-09-16T07:50:45.1234567Z", kGuide * 1'000'000 + 123'456},
      {"2010-09-16T09:50:45+02:00", kGuide * 1'000'000},
      {"2010-09-16T02:20:45-05:30", kGuide * 1'000'000},
      {"2010-09-16T07:50:45-00:00", kGuide * 1'000'000},
      {" 2010-09-16T07:50:45Z\n", kGuide * 1'000'000},
      {"2010-09-15T24:00:00Z", 1284595200LL * 1'000'000},  // the 16th's start
      {"2010-09-16T00:00:00Z", 1284595200LL * 1'000'000},
      {"2000-02-29T00:00:00Z", 951782400LL * 1'000'000},
      {"1970-01-01T00:00:00Z", 0},
      {"0001-01-01T00:00:00Z", -62135596800LL * 1'000'000},
      {"9999-12-31T23:59:59Z", 253402300799LL * 1'000'000},
  };
  for (const auto& [text, micros] : cases) {
    const auto parsed = parseDateTime(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parsed->count(), micros) << text;
  }
}

TEST(DateTime, RefusesWhatIsNotAnInstant) {
  const char* refused[] = {
      "",
      "2010-09-16T07:50:45",        // no time zone: names no instant
      "2010-09-16T07:50:45z",       //
      "2010-09-16 07:50:45Z",       //
      "2010-9-16T07:50:45Z",        //
      "10-09-16T07:50:45Z",         //
      "2010-09-16T07:50Z",          //
      "2010-09-16T07:50:45.Z",      // a point without digits
      "2010-09-16T07:50:45+0200",   //
      "2010-09-16T07:50:45+15:00",  // offsets end at 14:00
      "2010-09-16T07:50:45+14:30",  //
      "2010-09-16T07:50:45+02:60",  //
      "2010-13-01T00:00:00Z",       //
      "2010-00-01T00:00:00Z",       //
      "2010-09-31T00:00:00Z",       //
      "1900-02-29T00:00:00Z",       // not a leap year
      "2010-09-16T25:00:00Z",       //
      "2010-09-16T24:00:01Z",       //
      "2010-09-16T07:60:00Z",       //
      "2010-09-16T07:50:60Z",       //
      "0000-01-01T00:00:00Z",       //
      "-2010-09-16T07:50:45Z",      //
      "2010-09-16T07:50:45Zjunk",   //
      "2010-09-16T07:50:45Z 1",     //
  };
  for (const char* text : refused) EXPECT_FALSE(parseDateTime(text)) << '"' << text << '"';
}

// The guide's example, checked by a verifier whose clock is `now`.
const char* const kGuideNonce = "LKqI6G/AikKCQrN0zqZFlg==";
const char* const kGuideCreated = "2010-09-16T07:50:45Z";

UsernameToken guideToken() {
  UsernameToken token;
  token.username = "admin";
  token.password = "tuOSpGlFlIXsozq4HFNeeGeFLEI=";
  token.passwordType = kPasswordDigestType;
  token.nonce = kGuideNonce;
  token.created = kGuideCreated;
  return token;
}

Credentials guideCredentials() {
  return Credentials{"admin", Password("userpassword")};
}

struct TokenCase {
  const char* label;
  std::function<void(UsernameToken&)> change;
  Clock::time_point now;
  bool acceptPasswordText;
  const char* reason;  // "" when the token passes
};

TEST(UsernameToken, Rules) {
  const Clock::time_point created = at(kGuideCreated);
  const Clock::time_point soon = created + 1min;
  const auto none = [](UsernameToken&) {};
  const auto plain = [](UsernameToken& t) {
    t.passwordType = kPasswordTextType;
    t.password = "userpassword";
  };
  const TokenCase cases[] = {
      {"the guide's example", none, soon, false, ""},
      {"at the window's old edge", none, created + kCreatedWindow, false, ""},
      {"at the window's new edge", none, created - kCreatedWindow, false, ""},
      {"Created too old", none, created + kCreatedWindow + 1s, false, "older"},
      {"Created ahead", none, created - kCreatedWindow - 1s, false, "ahead"},
      {"wrong user", [](UsernameToken& t) { t.username = "root"; }, soon, false, "unknown user"},
      {"user differs in case", [](UsernameToken& t) { t.username = "Admin"; }, soon, false,
       "unknown user"},
      {"wrong digest", [](UsernameToken& t) { t.password = "tuOSpGlFlIXsozq4HFNeeGeFLEE="; }, soon,
       false, "wrong password digest"},
      {"digest not Base64", [](UsernameToken& t) { t.password = "tuOSpGlFlIXsozq4HFNeeGeFLEI"; },
       soon, false, "wrong password digest"},
      {"digest of another Created", [](UsernameToken& t) { t.created = "2010-09-16T07:50:46Z"; },
       soon, false, "wrong password digest"},
      {"Created with an offset changes the digest",
       [](UsernameToken& t) { t.created = "2010-09-16T09:50:45+02:00"; }, soon, false,
       "wrong password digest"},
      {"no Nonce", [](UsernameToken& t) { t.nonce.clear(); }, soon, false, "without a Nonce"},
      {"no Created", [](UsernameToken& t) { t.created.clear(); }, soon, false, "without Created"},
      {"Nonce not Base64", [](UsernameToken& t) { t.nonce = "LKqI6G/AikKCQrN0zqZFlg="; }, soon,
       false, "not Base64"},
      {"Nonce with a stray character",
       [](UsernameToken& t) { t.nonce = "LKqI6G/A*kKCQrN0zqZFlg=="; }, soon, false, "not Base64"},
      {"Nonce too long", [](UsernameToken& t) { t.nonce = base64Encode(std::string(65, 'n')); },
       soon, false, "longer than 64 bytes"},
      {"Created not a dateTime", [](UsernameToken& t) { t.created = "2010-09-16T07:50:45"; }, soon,
       false, "not an xs:dateTime"},
      {"unknown Type", [](UsernameToken& t) { t.passwordType = "PasswordDigest"; }, soon, false,
       "neither PasswordDigest nor PasswordText"},
      {"a huge text", [](UsernameToken& t) { t.username = std::string(100000, 'a'); }, soon, false,
       "too long"},
      {"PasswordText refused by default", plain, soon, false, "PasswordText is refused"},
      {"no Type is PasswordText, refused",
       [](UsernameToken& t) {
         t.passwordType.clear();
         t.password = "userpassword";
       },
       soon, false, "PasswordText is refused"},
      {"PasswordText when asked for", plain, soon, true, ""},
      {"PasswordText wrong",
       [&](UsernameToken& t) {
         plain(t);
         t.password = "userpassword2";
       },
       soon, true, "wrong password"},
      {"PasswordText holds Created to the window", plain, created + kCreatedWindow + 1s, true,
       "older"},
      {"PasswordText without Nonce or Created",
       [&](UsernameToken& t) {
         plain(t);
         t.nonce.clear();
         t.created.clear();
       },
       soon, true, ""},
  };
  for (const TokenCase& c : cases) {
    TokenOptions options;
    options.acceptPasswordText = c.acceptPasswordText;
    UsernameTokenVerifier verifier(options);
    UsernameToken token = guideToken();
    c.change(token);
    const TokenCheck check = verifier.check(token, guideCredentials(), kPeer, c.now);
    if (*c.reason == '\0') {
      EXPECT_TRUE(check) << c.label << ": " << check.reason;
    } else {
      EXPECT_FALSE(check) << c.label;
      EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.label << ": " << check.reason;
    }
  }
}

TEST(UsernameToken, ANonceIsAcceptedOnce) {
  UsernameTokenVerifier verifier;
  const Clock::time_point now = at(kGuideCreated) + 10s;
  EXPECT_TRUE(verifier.check(guideToken(), guideCredentials(), kPeer, now));
  const TokenCheck again = verifier.check(guideToken(), guideCredentials(), kPeer, now + 1s);
  EXPECT_FALSE(again);
  EXPECT_NE(again.reason.find("used before"), std::string::npos) << again.reason;

  // The same nonce under another Created, digest right: still a replay.
  const auto nonce = *base64Decode(kGuideNonce);
  const UsernameToken moved = digestToken("admin", "userpassword", nonce, "2010-09-16T07:51:00Z");
  EXPECT_FALSE(verifier.check(moved, guideCredentials(), kPeer, now + 2s));
  // The same bytes written with white space are the same nonce.
  UsernameToken spaced = guideToken();
  spaced.nonce = "LKqI6G/A ikKCQrN0\nzqZFlg==";
  EXPECT_FALSE(verifier.check(spaced, guideCredentials(), kPeer, now + 3s));
}

// Clients that make their nonce from the time in seconds send it with
// every request of a second: the address that first used it may send it
// again within a second of that use (by our clock), under a Created of the
// same second; from anywhere else, under a Created of another second, or
// later, it is a replay. Each step is checked at `after` the first use.
struct RepeatStep {
  const char* peer;
  const char* created;
  std::chrono::milliseconds after;
  bool passes;
};

struct RepeatCase {
  const char* label;
  std::vector<RepeatStep> steps;  // after the first use, from kPeer
};

TEST(UsernameToken, TheSameClientMayRepeatATokenWithinTheSecondOfItsFirstUse) {
  const char* const created = "2020-01-01T00:00:00Z";
  const Credentials credentials{"admin", Password(kSecret)};
  const RepeatCase cases[] = {
      {"at once", {{kPeer, created, 0ms, true}}},
      {"just within the second", {{kPeer, created, 999ms, true}}},
      {"a second later", {{kPeer, created, 1000ms, false}}},
      {"from another address", {{"192.0.2.8", created, 0ms, false}}},
      {"from another address first, then ours",
       {{"192.0.2.8", created, 100ms, false}, {kPeer, created, 200ms, true}}},
      {"under a Created of the same second, to the millisecond (libonvif 1.4)",
       {{kPeer, "2020-01-01T00:00:00.741Z", 0ms, true}}},
      {"the same instant written otherwise", {{kPeer, "2020-01-01T01:00:00+01:00", 0ms, true}}},
      {"under a Created of the next second", {{kPeer, "2020-01-01T00:00:01Z", 0ms, false}}},
      {"under a Created of the second before", {{kPeer, "2019-12-31T23:59:59.999Z", 0ms, false}}},
      {"many times, the second counted from the first use",
       {{kPeer, created, 300ms, true},
        {kPeer, created, 600ms, true},
        {kPeer, created, 900ms, true},
        {kPeer, created, 1200ms, false}}},
  };
  const std::string nonce(16, 't');
  for (const RepeatCase& c : cases) {
    UsernameTokenVerifier verifier;
    const Clock::time_point first = at(created) + 400ms;
    ASSERT_TRUE(
        verifier.check(digestToken("admin", kSecret, nonce, created), credentials, kPeer, first))
        << c.label;
    for (const RepeatStep& step : c.steps) {
      const TokenCheck again = verifier.check(digestToken("admin", kSecret, nonce, step.created),
                                              credentials, step.peer, first + step.after);
      EXPECT_EQ(again.ok, step.passes) << c.label << ", " << step.peer << " at "
                                       << step.after.count() << " ms: " << again.reason;
      if (!step.passes) {
        EXPECT_TRUE(again.nonceRefused) << c.label;
        EXPECT_NE(again.reason.find("used before"), std::string::npos) << again.reason;
      }
    }
  }
}

TEST(UsernameToken, GuessesDoNotSpendANonce) {
  UsernameTokenVerifier verifier;
  const Clock::time_point now = at(kGuideCreated) + 10s;
  UsernameToken guess = guideToken();
  guess.password = base64Encode(std::string(20, 'x'));
  const TokenCheck refused = verifier.check(guess, guideCredentials(), kPeer, now);
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.nonceRefused);
  EXPECT_TRUE(verifier.check(guideToken(), guideCredentials(), kPeer, now));
}

TEST(UsernameToken, AFullShareRefusesThatAddressAloneAndForgetsNoLiveNonce) {
  TokenOptions options;
  options.nonces = 100;
  options.noncesPerPeer = 2;
  UsernameTokenVerifier verifier(options);
  const Credentials credentials{"admin", Password(kSecret)};
  const std::string created = "2010-09-16T07:50:45Z";
  const Clock::time_point now = at(created.c_str());
  const auto token = [&](char fill, const std::string& when) {
    return digestToken("admin", kSecret, std::string(16, fill), when);
  };
  EXPECT_TRUE(verifier.check(token('a', created), credentials, kPeer, now));
  EXPECT_TRUE(verifier.check(token('b', created), credentials, kPeer, now));
  const TokenCheck full = verifier.check(token('c', created), credentials, kPeer, now);
  EXPECT_FALSE(full);
  EXPECT_TRUE(full.nonceRefused);
  EXPECT_NE(full.reason.find("too many logins from this address"), std::string::npos)
      << full.reason;
  // Full, yet the first nonce is still known for what it is.
  const TokenCheck replay = verifier.check(token('a', created), credentials, kPeer, now + 1s);
  EXPECT_NE(replay.reason.find("used before"), std::string::npos) << replay.reason;
  // Another address logs in as ever.
  EXPECT_TRUE(verifier.check(token('c', created), credentials, "192.0.2.8", now));

  // Once their Created has left the window the old nonces go, and room is made.
  const Clock::time_point later = now + kCreatedWindow + 1s;
  EXPECT_TRUE(verifier.check(token('d', "2010-09-16T07:55:46Z"), credentials, kPeer, later));
}

// What each address meets when others fill the cache. Each step is one
// login from an address at a moment; every nonce is fresh unless named
// again, and kept until now + keep.
struct FloodStep {
  const char* peer;
  int count;            // logins with fresh nonces
  int accepted;         // of which this many are kept
  const char* nonce;    // or, with count 0, this one nonce again
  NonceCache::Use use;  // and what it meets
};

TEST(NonceCache, OneAddressFillingItsShareOrTheCacheHurtsOnlyItself) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const struct {
    const char* label;
    std::size_t capacity, perPeer;
    std::vector<FloodStep> steps;
  } cases[] = {
      {"a flood past its share leaves another address's logins and nonces",
       100,
       10,
       {{"192.0.2.8", 0, 0, "honest-1", NonceCache::Use::Fresh},
        {"192.0.2.66", 500, 10, "", NonceCache::Use::Fresh},
        {"192.0.2.8", 9, 9, "", NonceCache::Use::Fresh},
        {"192.0.2.66", 0, 0, "honest-1", NonceCache::Use::Replayed},
        {"192.0.2.8", 1, 0, "", NonceCache::Use::Full}}},
      {"a full cache: the address holding the most gives up its soonest nonce",
       12,
       10,
       {{"192.0.2.66", 0, 0, "flood-first", NonceCache::Use::Fresh},
        {"192.0.2.66", 9, 9, "", NonceCache::Use::Fresh},
        {"192.0.2.8", 0, 0, "honest-1", NonceCache::Use::Fresh},
        {"192.0.2.8", 0, 0, "honest-2", NonceCache::Use::Fresh},
        // Full: the flooder's soonest leaves, the honest address's stay.
        {"192.0.2.9", 0, 0, "newcomer", NonceCache::Use::Fresh},
        {"192.0.2.99", 0, 0, "honest-1", NonceCache::Use::Replayed},
        {"192.0.2.99", 0, 0, "honest-2", NonceCache::Use::Replayed},
        {"192.0.2.99", 0, 0, "newcomer", NonceCache::Use::Replayed},
        {"192.0.2.99", 0, 0, "flood-first", NonceCache::Use::Fresh}}},
  };
  for (const auto& c : cases) {
    NonceCache cache(c.capacity, c.perPeer);
    int serial = 0;
    // flood-first is the soonest to leave; the rest leave together later.
    for (const FloodStep& step : c.steps) {
      if (step.count == 0) {
        const auto keep = std::string(step.nonce) == "flood-first" ? 60s : 120s;
        EXPECT_EQ(cache.use(step.nonce, step.peer, std::nullopt, now + keep, now), step.use)
            << c.label << ": " << step.nonce << " from " << step.peer;
        continue;
      }
      int kept = 0;
      for (int i = 0; i < step.count; ++i) {
        const std::string nonce = "n" + std::to_string(++serial);
        if (cache.use(nonce, step.peer, std::nullopt, now + 120s, now) == NonceCache::Use::Fresh)
          ++kept;
      }
      EXPECT_EQ(kept, step.accepted) << c.label << ": " << step.count << " from " << step.peer;
    }
    EXPECT_LE(cache.size(), c.capacity) << c.label;
  }
}

// A client at the HTTP layer's request budget per peer, its burst first,
// its clock a whole window ahead (its nonces kept the longest), for three
// windows: never refused, however another address floods.
TEST(NonceCache, AClientAtTheRateLimitNeverFindsItsShareFull) {
  NonceCache cache;
  const Clock::time_point start = at("2020-01-01T00:00:00Z");
  const auto step = std::chrono::microseconds(1'000'000 / kTokenLoginsPerSecondPerPeer);
  const int logins =
      3 * static_cast<int>(kCreatedWindow.count()) * static_cast<int>(kTokenLoginsPerSecondPerPeer);
  int refused = 0;
  for (std::size_t i = 0; i < kTokenLoginBurstPerPeer; ++i)
    if (cache.use("burst " + std::to_string(i), kPeer, std::nullopt, start + 2 * kCreatedWindow,
                  start) != NonceCache::Use::Fresh)
      ++refused;
  for (int i = 0; i < logins; ++i) {
    const Clock::time_point now = start + i * step;
    const std::string n = std::to_string(i);
    if (cache.use("client " + n, kPeer, std::nullopt, now + 2 * kCreatedWindow, now) !=
        NonceCache::Use::Fresh)
      ++refused;
    for (int k = 0; k < 2; ++k)
      cache.use("flood " + n + "/" + std::to_string(k), "192.0.2.66", std::nullopt,
                now + 2 * kCreatedWindow, now);
  }
  EXPECT_EQ(refused, 0);
  // Two windows of the client's nonces are kept, and the flooder's share.
  EXPECT_EQ(cache.heldBy(kPeer), 2 * kCreatedWindow.count() * kTokenLoginsPerSecondPerPeer + 1);
  EXPECT_EQ(cache.heldBy("192.0.2.66"), kTokenNoncesPerPeer);
}

TEST(NonceCache, KeepsEachNonceUntilItsTime) {
  NonceCache cache(8);
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  EXPECT_EQ(cache.use("one", kPeer, std::nullopt, now + 10s, now), NonceCache::Use::Fresh);
  EXPECT_EQ(cache.use("two", kPeer, std::nullopt, now + 20s, now), NonceCache::Use::Fresh);
  EXPECT_EQ(cache.use("one", kPeer, std::nullopt, now + 10s, now + 10s),
            NonceCache::Use::Replayed);  // its last moment
  EXPECT_EQ(cache.use("one", kPeer, std::nullopt, now + 30s, now + 11s),
            NonceCache::Use::Fresh);  // gone, then new
  EXPECT_EQ(cache.use("two", kPeer, std::nullopt, now + 20s, now + 12s), NonceCache::Use::Replayed);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.use("three", kPeer, std::nullopt, now + 40s, now + 25s), NonceCache::Use::Fresh);
  EXPECT_EQ(cache.size(), 2u);  // "two" went at 20 s
}

}  // namespace
}  // namespace kxd::onvif
