// The camera's gatekeeper: which answer each kind of login gets (go on,
// 401 with a challenge, or the NotAuthorized fault), a Stop with the right
// password let through whatever its nonce, replays refused across
// threads, and no reason or challenge ever holding the password.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "onvif/security/authenticator.h"
#include "security_fixture.h"

namespace kxd::onvif {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Clock;
using testing::DigestClient;
using testing::digestToken;
using testing::kSecret;

using Answer = Verdict::Answer;

const char* const kTarget = "/onvif/ptz_service";
const char* const kCreated = "2020-01-01T00:00:00Z";

const char* const kPeer = "192.0.2.7";

// A request to kTarget from kPeer.
LoginAttempt attempt(const UsernameToken* token, const std::string& authorization,
                     bool stop = false) {
  LoginAttempt out;
  out.token = token;
  out.authorization = authorization;
  out.method = "POST";
  out.target = kTarget;
  out.peer = kPeer;
  out.stop = stop;
  return out;
}

Authenticator makeAuthenticator(bool acceptPasswordText = false) {
  AuthenticatorOptions options;
  options.realm = "kxd onvif";
  options.acceptPasswordText = acceptPasswordText;
  return Authenticator(Credentials{"admin", Password(kSecret)}, options);
}

TEST(Authenticator, WithoutAUserEverythingGoesOn) {
  Authenticator open(std::nullopt);
  EXPECT_FALSE(open.required());
  const Verdict verdict = open.check(attempt(nullptr, ""), at(kCreated));
  EXPECT_TRUE(verdict);
  EXPECT_EQ(verdict.answer, Answer::Proceed);
}

TEST(Authenticator, RefusesAHalfConfiguredUser) {
  EXPECT_THROW(Authenticator(Credentials{"", Password(kSecret)}), std::invalid_argument);
  EXPECT_THROW(Authenticator(Credentials{"admin", Password("")}), std::invalid_argument);
}

struct AnswerCase {
  const char* label;
  bool token;          // send a UsernameToken
  bool tokenRight;     //   and is it right
  std::string header;  // "right", "wrong", or the Authorization value itself
  Answer answer;
  const char* reason;
  bool nothingOffered;  // a client asking how to log in, not refused credentials
};

TEST(Authenticator, AnswersByWhatWasTried) {
  const Clock::time_point now = at(kCreated) + 1s;
  const AnswerCase cases[] = {
      {"nothing", false, false, "", Answer::Challenge, "no credentials", true},
      {"right token", true, true, "", Answer::Proceed, "UsernameToken", false},
      {"wrong token", true, false, "", Answer::NotAuthorized, "wrong password digest", false},
      {"wrong token, Basic", true, false, "Basic YWRtaW46eA==", Answer::NotAuthorized,
       "UsernameToken refused", false},
      {"Basic alone", false, false, "Basic YWRtaW46eA==", Answer::Challenge, "other than Digest",
       false},
      {"right digest", false, false, "right", Answer::Proceed, "HTTP Digest", false},
      {"wrong digest", false, false, "wrong", Answer::Challenge, "wrong response", false},
      {"malformed digest", false, false, "Digest username=\"x", Answer::Challenge, "malformed",
       false},
      {"wrong both", true, false, "wrong", Answer::Challenge, "UsernameToken refused", false},
      {"wrong token, right digest", true, false, "right", Answer::Proceed, "HTTP Digest", false},
      {"right token, wrong digest", true, true, "wrong", Answer::Proceed, "UsernameToken", false},
  };
  for (const AnswerCase& c : cases) {
    Authenticator gate = makeAuthenticator();
    const UsernameToken token =
        digestToken("admin", c.tokenRight ? kSecret : "guess", std::string(16, 'n'), kCreated);
    std::string header = c.header;
    if (header == "right" || header == "wrong") {
      DigestClient client = DigestClient::answering(gate.challenge(kPeer, false, now));
      if (header == "wrong") client.password = "guess";
      header = client.header();
    }
    const Verdict verdict = gate.check(attempt(c.token ? &token : nullptr, header), now);
    EXPECT_EQ(verdict.answer, c.answer) << c.label << ": " << verdict.reason;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.label << ": " << verdict.reason;
    EXPECT_EQ(verdict.nothingOffered, c.nothingOffered) << c.label;
    EXPECT_FALSE(verdict.onlyAsStop) << c.label;
    if (verdict.answer == Answer::Challenge) {
      const auto challenge = parseDigestHeader(verdict.challenge);
      ASSERT_TRUE(challenge) << c.label << ": " << verdict.challenge;
      EXPECT_EQ(challenge->at("realm"), "kxd onvif");
      EXPECT_EQ(challenge->count("stale"), 0u) << c.label;
    } else {
      EXPECT_EQ(verdict.challenge, "") << c.label;
    }
  }
}

TEST(Authenticator, AnExpiredNonceGetsAStaleChallengeThenPasses) {
  Authenticator gate = makeAuthenticator();
  const Clock::time_point now = at(kCreated);
  DigestClient client = DigestClient::answering(gate.challenge(kPeer, false, now));
  const Clock::time_point later = now + kDigestNonceLifetime + 1s;
  const Verdict stale = gate.check(attempt(nullptr, client.header()), later);
  EXPECT_EQ(stale.answer, Answer::Challenge);
  const auto challenge = parseDigestHeader(stale.challenge);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->at("stale"), "true");
  // The client takes the new nonce without asking its user again.
  DigestClient retry = DigestClient::answering(stale.challenge);
  EXPECT_TRUE(gate.check(attempt(nullptr, retry.header()), later));
}

// A Stop whose user and password are right passes whatever its nonce: used
// before, expired, its count spent, no room to keep it. A wrong password
// or user does not, and nothing but a Stop passes so.
struct StopCase {
  const char* label;
  bool stop;
  // The request, after spending on `gate` whatever the case spends first.
  std::function<LoginAttempt(Authenticator& gate, Clock::time_point now)> make;
  Answer answer;
  const char* reason;
};

TEST(Authenticator, AStopWithTheRightPasswordPassesWhateverItsNonce) {
  const Clock::time_point now = at(kCreated) + 1s;
  const UsernameToken right = digestToken("admin", kSecret, std::string(16, 's'), kCreated);
  const UsernameToken other = digestToken("admin", kSecret, std::string(16, 'o'), kCreated);
  const UsernameToken guess = digestToken("admin", "guess", std::string(16, 'g'), kCreated);
  const UsernameToken stranger = digestToken("root", kSecret, std::string(16, 'r'), kCreated);
  // The token first used from another address: a replay from ours.
  const auto spend = [](Authenticator& gate, const UsernameToken& token, Clock::time_point when) {
    LoginAttempt first = attempt(&token, "");
    first.peer = "192.0.2.99";
    EXPECT_TRUE(gate.check(first, when));
  };
  const auto digest = [](Authenticator& gate, Clock::time_point issued,
                         const char* password = kSecret, const char* user = "admin") {
    DigestClient client = DigestClient::answering(gate.challenge(kPeer, false, issued));
    client.password = password;
    client.user = user;
    return client.header();
  };
  const auto replayed = [&](Authenticator& gate, Clock::time_point when) {
    spend(gate, right, when);
    return attempt(&right, "");
  };
  const auto spentCount = [&](Authenticator& gate, Clock::time_point when) {
    const std::string header = digest(gate, when);
    EXPECT_TRUE(gate.check(attempt(nullptr, header), when));
    return attempt(nullptr, header);
  };
  const StopCase cases[] = {
      {"token used before", true, replayed, Answer::Proceed, "a Stop is always carried out"},
      {"token used before, no Stop", false, replayed, Answer::NotAuthorized, "used before"},
      {"token, no room to keep its nonce", true,
       [&](Authenticator& gate, Clock::time_point when) {
         EXPECT_TRUE(gate.check(attempt(&other, ""), when));  // the address's share is one
         return attempt(&right, "");
       },
       Answer::Proceed, "too many logins"},
      {"token, wrong password", true,
       [&](Authenticator&, Clock::time_point) { return attempt(&guess, ""); },
       Answer::NotAuthorized, "wrong password digest"},
      {"token, wrong user", true,
       [&](Authenticator&, Clock::time_point) { return attempt(&stranger, ""); },
       Answer::NotAuthorized, "unknown user"},
      {"digest count used before", true, spentCount, Answer::Proceed,
       "a Stop is always carried out"},
      {"digest count used before, no Stop", false, spentCount, Answer::Challenge, "replay"},
      {"digest nonce expired", true,
       [&](Authenticator& gate, Clock::time_point when) {
         return attempt(nullptr, digest(gate, when - kDigestNonceLifetime - 1s));
       },
       Answer::Proceed, "expired"},
      {"digest, wrong password", true,
       [&](Authenticator& gate, Clock::time_point when) {
         return attempt(nullptr, digest(gate, when, "guess"));
       },
       Answer::Challenge, "wrong response"},
      {"digest, wrong user", true,
       [&](Authenticator& gate, Clock::time_point when) {
         return attempt(nullptr, digest(gate, when, kSecret, "root"));
       },
       Answer::Challenge, "unknown user"},
  };
  for (const StopCase& c : cases) {
    AuthenticatorOptions options;
    options.tokenNoncesPerPeer = 1;
    Authenticator gate(Credentials{"admin", Password(kSecret)}, options);
    LoginAttempt request = c.make(gate, now);
    request.stop = c.stop;
    const Verdict verdict = gate.check(request, now);
    EXPECT_EQ(verdict.answer, c.answer) << c.label << ": " << verdict.reason;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.label << ": " << verdict.reason;
    EXPECT_EQ(verdict.onlyAsStop, c.stop && c.answer == Answer::Proceed) << c.label;
  }
}

// One address logging in as fast as it can and asking for challenges all
// day fills only its own shares: another address's UsernameToken logins
// and the HTTP Digest nonce it holds still pass, and so do its own Stops.
TEST(Authenticator, OneAddressesFloodLeavesAnothersLoginsAndNonces) {
  AuthenticatorOptions options;
  options.tokenNoncesPerPeer = 5;
  options.digestNoncesPerPeer = 4;
  options.digestNonces = 16;
  Authenticator gate(Credentials{"admin", Password(kSecret)}, options);
  const Clock::time_point now = at(kCreated) + 1s;
  LoginAttempt honest = attempt(nullptr, "");
  honest.peer = "192.0.2.8";
  DigestClient client = DigestClient::answering(gate.challenge(honest.peer, false, now));
  honest.authorization = client.header();
  ASSERT_TRUE(gate.check(honest, now));

  int floodIn = 0, tooMany = 0;
  for (int i = 0; i < 200; ++i) {
    const UsernameToken token =
        digestToken("admin", kSecret, "flood nonce " + std::to_string(i), kCreated);
    const Verdict login = gate.check(attempt(&token, ""), now);
    if (login) ++floodIn;
    if (login.reason.find("too many logins from this address") != std::string::npos) ++tooMany;
    EXPECT_EQ(gate.check(attempt(nullptr, ""), now).answer, Answer::Challenge);
  }
  EXPECT_EQ(floodIn, 5);
  EXPECT_EQ(tooMany, 195);
  // The flooder's own Stop still runs.
  const UsernameToken stop = digestToken("admin", kSecret, "flood stop", kCreated);
  EXPECT_TRUE(gate.check(attempt(&stop, "", true), now));

  const UsernameToken own = digestToken("admin", kSecret, "honest nonce", kCreated);
  LoginAttempt byToken = attempt(&own, "");
  byToken.peer = honest.peer;
  EXPECT_TRUE(gate.check(byToken, now));
  client.nc = "00000002";
  honest.authorization = client.header();
  const Verdict digest = gate.check(honest, now + 1s);
  EXPECT_TRUE(digest) << digest.reason;
}

TEST(Authenticator, ReplaysAreRefusedWhateverThread) {
  Authenticator gate = makeAuthenticator();
  const Clock::time_point now = at(kCreated);
  const UsernameToken shared = digestToken("admin", kSecret, "shared-nonce-123", kCreated);
  const std::string sharedHeader =
      DigestClient::answering(gate.challenge(kPeer, false, now)).header();
  std::atomic<int> tokensIn{0}, headersIn{0}, ownIn{0};
  std::vector<std::thread> threads;
  constexpr int kThreads = 8, kOwn = 50;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // From an address each: a repeat from one address within its second
      // would pass, and is not what this is about.
      LoginAttempt replay = attempt(&shared, "");
      replay.peer = "192.0.2." + std::to_string(10 + t);
      if (gate.check(replay, now)) ++tokensIn;
      if (gate.check(attempt(nullptr, sharedHeader), now)) ++headersIn;
      for (int i = 0; i < kOwn; ++i) {
        const std::string nonce = "thread " + std::to_string(t) + " call " + std::to_string(i);
        const UsernameToken own = digestToken("admin", kSecret, nonce, kCreated);
        if (gate.check(attempt(&own, ""), now)) ++ownIn;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(tokensIn.load(), 1);
  EXPECT_EQ(headersIn.load(), 1);
  EXPECT_EQ(ownIn.load(), kThreads * kOwn);
}

TEST(Authenticator, NoReasonOrChallengeHoldsThePassword) {
  const Clock::time_point now = at(kCreated);
  std::vector<std::pair<std::unique_ptr<UsernameToken>, std::string>> requests;
  const auto add = [&](std::function<void(UsernameToken&)> change, std::string header) {
    auto token = std::make_unique<UsernameToken>(
        digestToken("admin", kSecret, std::string(16, 'r'), kCreated));
    if (change) change(*token);
    requests.emplace_back(change ? std::move(token) : nullptr, std::move(header));
  };
  // The password where a client should never put it: as the user, in plain
  // text, as the nonce, as the Created text, in every Digest parameter.
  add([](UsernameToken& t) { t.username = kSecret; }, "");
  add(
      [](UsernameToken& t) {
        t.passwordType = kPasswordTextType;
        t.password = kSecret;
      },
      "");
  add(
      [](UsernameToken& t) {
        t.passwordType.clear();
        t.password = kSecret;
      },
      "");
  add([](UsernameToken& t) { t.nonce = kSecret; }, "");
  add([](UsernameToken& t) { t.created = kSecret; }, "");
  add([](UsernameToken& t) { t.passwordType = kSecret; }, "");
  add(nullptr, std::string("Digest username=\"") + kSecret + "\", realm=\"" + kSecret +
                   "\", nonce=\"" + kSecret + "\", uri=\"" + kSecret + "\", qop=auth, nc=" +
                   kSecret + ", cnonce=\"" + kSecret + "\", response=\"" + kSecret + "\"");
  add(nullptr, std::string("Digest ") + kSecret + "=\"" + kSecret);
  add(nullptr, std::string("Digest a=1, a=") + kSecret);
  add(nullptr, std::string("Basic ") + kSecret);
  add(nullptr, std::string("Digest username=\"admin\", realm=\"kxd onvif\", nonce=\"") + kSecret +
                   "\", uri=\"/onvif/ptz_service\", qop=auth, nc=00000001, "
                   "cnonce=\"c\", response=\"" +
                   kSecret + "\"");
  for (bool plain : {false, true}) {
    Authenticator gate = makeAuthenticator(plain);
    for (const auto& [token, header] : requests) {
      const Verdict verdict = gate.check(attempt(token.get(), header), now);
      // With PasswordText allowed, the two plain tokens are right logins.
      if (!plain) {
        EXPECT_FALSE(verdict) << header;
      }
      EXPECT_EQ(verdict.reason.find(kSecret), std::string::npos) << verdict.reason;
      EXPECT_EQ(verdict.challenge.find(kSecret), std::string::npos) << verdict.challenge;
    }
  }
}

}  // namespace
}  // namespace kxd::onvif
