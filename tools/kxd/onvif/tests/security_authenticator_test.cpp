// The camera's gatekeeper: which answer each kind of login gets (go on,
// 401 with a challenge, or the NotAuthorized fault), replays refused
// across threads, and no reason or challenge ever holding the password.
#include <gtest/gtest.h>

#include <atomic>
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

Authenticator makeAuthenticator(bool acceptPasswordText = false) {
  AuthenticatorOptions options;
  options.realm = "kxd onvif";
  options.acceptPasswordText = acceptPasswordText;
  return Authenticator(Credentials{"admin", Password(kSecret)}, options);
}

TEST(Authenticator, WithoutAUserEverythingGoesOn) {
  Authenticator open(std::nullopt);
  EXPECT_FALSE(open.required());
  const Verdict verdict = open.check(nullptr, "", "POST", kTarget, at(kCreated));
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
};

TEST(Authenticator, AnswersByWhatWasTried) {
  const Clock::time_point now = at(kCreated) + 1s;
  const AnswerCase cases[] = {
      {"nothing", false, false, "", Answer::Challenge, "no credentials"},
      {"right token", true, true, "", Answer::Proceed, "UsernameToken"},
      {"wrong token", true, false, "", Answer::NotAuthorized, "wrong password digest"},
      {"wrong token, Basic", true, false, "Basic YWRtaW46eA==", Answer::NotAuthorized,
       "UsernameToken refused"},
      {"Basic alone", false, false, "Basic YWRtaW46eA==", Answer::Challenge, "other than Digest"},
      {"right digest", false, false, "right", Answer::Proceed, "HTTP Digest"},
      {"wrong digest", false, false, "wrong", Answer::Challenge, "wrong response"},
      {"malformed digest", false, false, "Digest username=\"x", Answer::Challenge, "malformed"},
      {"wrong both", true, false, "wrong", Answer::Challenge, "UsernameToken refused"},
      {"wrong token, right digest", true, false, "right", Answer::Proceed, "HTTP Digest"},
      {"right token, wrong digest", true, true, "wrong", Answer::Proceed, "UsernameToken"},
  };
  for (const AnswerCase& c : cases) {
    Authenticator gate = makeAuthenticator();
    const UsernameToken token =
        digestToken("admin", c.tokenRight ? kSecret : "guess", std::string(16, 'n'), kCreated);
    std::string header = c.header;
    if (header == "right" || header == "wrong") {
      DigestClient client = DigestClient::answering(gate.challenge(false, now));
      if (header == "wrong") client.password = "guess";
      header = client.header();
    }
    const Verdict verdict = gate.check(c.token ? &token : nullptr, header, "POST", kTarget, now);
    EXPECT_EQ(verdict.answer, c.answer) << c.label << ": " << verdict.reason;
    EXPECT_NE(verdict.reason.find(c.reason), std::string::npos)
        << c.label << ": " << verdict.reason;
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
  DigestClient client = DigestClient::answering(gate.challenge(false, now));
  const Clock::time_point later = now + kDigestNonceLifetime + 1s;
  const Verdict stale = gate.check(nullptr, client.header(), "POST", kTarget, later);
  EXPECT_EQ(stale.answer, Answer::Challenge);
  const auto challenge = parseDigestHeader(stale.challenge);
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->at("stale"), "true");
  // The client takes the new nonce without asking its user again.
  DigestClient retry = DigestClient::answering(stale.challenge);
  EXPECT_TRUE(gate.check(nullptr, retry.header(), "POST", kTarget, later));
}

TEST(Authenticator, ReplaysAreRefusedWhateverThread) {
  Authenticator gate = makeAuthenticator();
  const Clock::time_point now = at(kCreated);
  const UsernameToken shared = digestToken("admin", kSecret, "shared-nonce-123", kCreated);
  const std::string sharedHeader = DigestClient::answering(gate.challenge(false, now)).header();
  std::atomic<int> tokensIn{0}, headersIn{0}, ownIn{0};
  std::vector<std::thread> threads;
  constexpr int kThreads = 8, kOwn = 50;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (gate.check(&shared, "", "POST", kTarget, now)) ++tokensIn;
      if (gate.check(nullptr, sharedHeader, "POST", kTarget, now)) ++headersIn;
      for (int i = 0; i < kOwn; ++i) {
        const std::string nonce = "thread " + std::to_string(t) + " call " + std::to_string(i);
        const UsernameToken own = digestToken("admin", kSecret, nonce, kCreated);
        if (gate.check(&own, "", "POST", kTarget, now)) ++ownIn;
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
      const Verdict verdict = gate.check(token.get(), header, "POST", kTarget, now);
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
