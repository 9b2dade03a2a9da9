// HTTP Digest, the server's side: the header reader (quoting, order,
// bounds), the challenge, and the rules a response must pass: our realm,
// uri and nonce, a count above the last, the right hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "onvif/security/http_digest.h"
#include "security_fixture.h"

namespace kxd::onvif {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::Clock;
using testing::DigestClient;
using testing::kSecret;

const char* const kPeer = "192.0.2.7";

TEST(DigestHeader, ReadsRfc2617Credentials) {
  const auto p = parseDigestHeader(
      "Digest username=\"Mufasa\",\r\n realm=\"testrealm@host.com\",\r\n"
      " nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",\r\n uri=\"/dir/index.html\",\r\n"
      " qop=auth,\r\n nc=00000001,\r\n cnonce=\"0a4f113b\",\r\n"
      " response=\"6629fae49393a05397450978507c4ef1\",\r\n"
      " opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  // The RFC prints it folded over lines; folding is gone from HTTP/1.1
  // (RFC 9112), so a CR LF that reaches us is refused.
  EXPECT_FALSE(p);
  const auto q = parseDigestHeader(
      "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", qop=auth, "
      "nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
      "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->size(), 9u);
  EXPECT_EQ(q->at("username"), "Mufasa");
  EXPECT_EQ(q->at("realm"), "testrealm@host.com");
  EXPECT_EQ(q->at("uri"), "/dir/index.html");
  EXPECT_EQ(q->at("qop"), "auth");
  EXPECT_EQ(q->at("nc"), "00000001");
  EXPECT_EQ(q->at("response"), "6629fae49393a05397450978507c4ef1");
}

TEST(DigestHeader, QuotingOrderAndWhiteSpace) {
  const std::pair<const char*, DigestParameters> cases[] = {
      {R"(Digest username="Mu\"fa\\sa")", {{"username", "Mu\"fa\\sa"}}},
      {R"(Digest username="a,b=c")", {{"username", "a,b=c"}}},
      {R"(Digest username="")", {{"username", ""}}},
      {"digest NC=00000001,QOP=\"auth\"", {{"nc", "00000001"}, {"qop", "auth"}}},
      {"DIGEST\ta = 1 ,\t b=\"2\"", {{"a", "1"}, {"b", "2"}}},
      {"  Digest , ,a=1,, b=2 ,", {{"a", "1"}, {"b", "2"}}},
      {"Digest uri=/onvif/device_service, nonce=ab/cd==",
       {{"uri", "/onvif/device_service"}, {"nonce", "ab/cd=="}}},
      {"Digest username=\"caf\xc3\xa9\"", {{"username", "caf\xc3\xa9"}}},
  };
  for (const auto& [header, expected] : cases) {
    std::string error;
    const auto parsed = parseDigestHeader(header, &error);
    ASSERT_TRUE(parsed) << header << ": " << error;
    EXPECT_EQ(*parsed, expected) << header;
  }
}

TEST(DigestHeader, RefusesMalformedAndHugeHeaders) {
  std::string many = "Digest ";
  for (int i = 0; i < 17; ++i) many += "p" + std::to_string(i) + "=1, ";
  const std::pair<std::string, const char*> cases[] = {
      {"", "not the Digest scheme"},
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "not the Digest scheme"},
      {"Digestive a=1", "not the Digest scheme"},
      {"Digest", "without parameters"},
      {"Digest ,", "without parameters"},
      {"Digest,a=1", "white space expected"},
      {R"(Digest username="Mufasa)", "without its end"},
      {R"(Digest username="Mufasa\)", "without its end"},
      {"Digest a=1, A=2", "given twice"},
      {std::string("Digest a=\"x\x01y\""), "control character"},
      {std::string("Digest a=\"x\ny\""), "control character"},
      {std::string("Digest a=\"x\\\ry\""), "control character"},
      {"Digest a", "'=' expected"},
      {"Digest =1", "parameter name expected"},
      {"Digest a=", "a value expected"},
      {"Digest a=\"1\"b=2", "',' expected"},
      {"Digest a=1 b=2", "',' expected"},
      {many, "more than 16 parameters"},
      {"Digest a=\"" + std::string(kMaxAuthorizationBytes, 'x') + "\"", "longer than 4096"},
  };
  for (const auto& [header, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseDigestHeader(header, &error)) << header;
    EXPECT_NE(error.find(message), std::string::npos) << header << ": " << error;
  }
}

TEST(DigestChallenge, NamesRealmQopNonceOpaqueAlgorithm) {
  DigestOptions options;
  options.realm = "PTZ \"one\"\r\nX-Injected: 1";
  HttpDigestServer server(options);
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const std::string first = server.challenge(kPeer, false, now);
  EXPECT_EQ(first.find_first_of("\r\n"), std::string::npos) << first;
  const auto p = parseDigestHeader(first);
  ASSERT_TRUE(p) << first;
  EXPECT_EQ(p->at("realm"), "PTZ \"one\"  X-Injected: 1");
  EXPECT_EQ(p->at("realm"), server.realm());
  EXPECT_EQ(p->at("qop"), "auth");
  EXPECT_EQ(p->at("algorithm"), "MD5");
  EXPECT_EQ(p->at("nonce").size(), 32u);
  EXPECT_EQ(p->at("nonce").find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(p->at("opaque").size(), 32u);
  EXPECT_EQ(p->count("stale"), 0u);

  const auto second = parseDigestHeader(server.challenge(kPeer, true, now));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->at("stale"), "true");
  EXPECT_NE(second->at("nonce"), p->at("nonce"));
  EXPECT_EQ(second->at("opaque"), p->at("opaque"));
}

struct VerifyCase {
  const char* label;
  std::function<void(DigestClient&)> change;
  std::chrono::seconds later;  // after the challenge
  const char* reason;          // "" when it passes
  bool stale;
};

TEST(DigestVerify, Rules) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const std::string target = "/onvif/ptz_service";
  const Credentials credentials{"admin", Password(kSecret)};
  const auto none = [](DigestClient&) {};
  const VerifyCase cases[] = {
      {"right", none, 0s, "", false},
      {"right, just before the nonce expires", none, kDigestNonceLifetime, "", false},
      {"SHA-256", [](DigestClient& c) { c.algorithm = "SHA-256"; }, 0s, "", false},
      {"MD5 named", [](DigestClient& c) { c.algorithm = "MD5"; }, 0s, "", false},
      {"no opaque sent back", [](DigestClient& c) { c.opaque.clear(); }, 0s, "", false},
      {"nc in capitals", [](DigestClient& c) { c.nc = "0000000A"; }, 0s, "", false},
      {"wrong password", [](DigestClient& c) { c.password = "guess"; }, 0s, "wrong response",
       false},
      {"wrong user", [](DigestClient& c) { c.user = "root"; }, 0s, "unknown user", false},
      {"uri of another service", [](DigestClient& c) { c.uri = "/onvif/media_service"; }, 0s, "uri",
       false},
      {"uri absolute", [](DigestClient& c) { c.uri = "http://127.0.0.1/onvif/ptz_service"; }, 0s,
       "uri", false},
      {"another realm", [](DigestClient& c) { c.realm = "elsewhere"; }, 0s, "realm", false},
      {"another opaque", [](DigestClient& c) { c.opaque = "00"; }, 0s, "opaque", false},
      {"expired nonce, right digest", none, kDigestNonceLifetime + 1s, "expired", true},
      {"a nonce we never issued, right digest",
       [](DigestClient& c) { c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093"; }, 0s, "not one we",
       true},
      {"a nonce we never issued, wrong digest",
       [](DigestClient& c) {
         c.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
         c.password = "guess";
       },
       0s, "wrong response", false},
      {"nc zero", [](DigestClient& c) { c.nc = "00000000"; }, 0s, "counts start", false},
      {"nc short", [](DigestClient& c) { c.nc = "1"; }, 0s, "8 hex digits", false},
      {"nc not hex", [](DigestClient& c) { c.nc = "0000000g"; }, 0s, "8 hex digits", false},
      {"qop auth-int", [](DigestClient& c) { c.qop = "auth-int"; }, 0s, "qop is not auth", false},
      {"MD5-sess", [](DigestClient& c) { c.algorithm = "MD5-sess"; }, 0s, "algorithm", false},
      {"empty cnonce", [](DigestClient& c) { c.cnonce.clear(); }, 0s, "cnonce", false},
  };
  for (const VerifyCase& c : cases) {
    HttpDigestServer server(DigestOptions{"kxd onvif", kDigestNonceLifetime, kDigestNonces});
    DigestClient client = DigestClient::answering(server.challenge(kPeer, false, now));
    c.change(client);
    const DigestCheck check =
        server.verify(client.header(), credentials, "POST", target, now + c.later);
    if (*c.reason == '\0') {
      EXPECT_TRUE(check) << c.label << ": " << check.reason;
    } else {
      EXPECT_FALSE(check) << c.label;
      EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.label << ": " << check.reason;
      EXPECT_EQ(check.stale, c.stale) << c.label;
    }
  }
}

TEST(DigestVerify, ResponseInCapitalsAndMissingParameters) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const Credentials credentials{"admin", Password(kSecret)};
  HttpDigestServer server;
  DigestClient client = DigestClient::answering(server.challenge(kPeer, false, now));
  std::string upper = client.response();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(server.verify(client.headerWith(upper), credentials, "POST", client.uri, now));

  // Without qop (RFC 2069's form) there is no count and no cnonce to stop
  // replays, so it is refused; so is any other parameter left out.
  const std::string header = client.header();
  for (const char* name :
       {"username", "realm", "nonce", "uri", "response", "qop", "nc", "cnonce"}) {
    auto parameters = *parseDigestHeader(header);
    parameters.erase(name);
    std::string rebuilt = "Digest ";
    for (const auto& [key, value] : parameters) rebuilt += key + "=\"" + value + "\", ";
    const DigestCheck check = server.verify(rebuilt, credentials, "POST", client.uri, now);
    EXPECT_FALSE(check) << name;
    EXPECT_NE(check.reason.find(std::string("no ") + name), std::string::npos) << check.reason;
  }
}

TEST(DigestVerify, CountsMustRise) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const Credentials credentials{"admin", Password(kSecret)};
  HttpDigestServer server;
  DigestClient client = DigestClient::answering(server.challenge(kPeer, false, now));
  const auto send = [&](const char* nc, const char* password = kSecret) {
    client.nc = nc;
    client.password = password;
    return server.verify(client.header(), credentials, "POST", client.uri, now + 1s);
  };
  EXPECT_TRUE(send("00000001"));
  const DigestCheck replay = send("00000001");
  EXPECT_FALSE(replay);
  EXPECT_TRUE(replay.stale);
  EXPECT_NE(replay.reason.find("replay"), std::string::npos) << replay.reason;
  EXPECT_TRUE(send("00000003"));
  EXPECT_FALSE(send("00000002"));
  // A wrong guess with a high count does not spoil the nonce for its client.
  EXPECT_FALSE(send("ffffffff", "guess"));
  EXPECT_TRUE(send("00000004"));
}

TEST(DigestVerify, IssuedNoncesAreBoundedAndExpire) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const Credentials credentials{"admin", Password(kSecret)};
  HttpDigestServer server(DigestOptions{"kxd onvif", kDigestNonceLifetime, 4});
  const std::string oldest = server.challenge(kPeer, false, now);
  std::string newest;
  for (int i = 0; i < 9; ++i) newest = server.challenge(kPeer, false, now);
  EXPECT_EQ(server.issuedNonces(), 4u);
  DigestClient early = DigestClient::answering(oldest);
  const DigestCheck forgotten = server.verify(early.header(), credentials, "POST", early.uri, now);
  EXPECT_FALSE(forgotten);
  EXPECT_TRUE(forgotten.stale);  // its client retries without asking for the password
  DigestClient late = DigestClient::answering(newest);
  EXPECT_TRUE(server.verify(late.header(), credentials, "POST", late.uri, now));

  server.challenge(kPeer, false, now + kDigestNonceLifetime + 1s);
  EXPECT_EQ(server.issuedNonces(), 1u);  // the expired ones went
}

// Challenges asked for from one address, or from many, beside a client
// that holds a nonce: one address's flood takes only its own least
// recently used nonces, however long the client leaves its nonce unused; a
// flood from many, filling the whole table, takes the nonces nobody
// answered before one its client goes on using.
TEST(DigestVerify, AFloodOfChallengesTakesOnlyTheFloodersNonces) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const Credentials credentials{"admin", Password(kSecret)};
  const struct {
    const char* label;
    int addresses, challenges;
    int useEvery;              // challenges between the client's requests; 0: none
    std::size_t flooderHolds;  // nonces the first flooding address holds after
  } cases[] = {
      {"one address, 1,100 challenges, the client idle", 1, 1100, 0, 4},
      {"40 addresses, 1,200 challenges", 40, 1200, 8, 0},
      {"1,100 addresses, one each", 1100, 1100, 8, 0},
  };
  for (const auto& c : cases) {
    DigestOptions options;
    options.noncesPerPeer = 4;
    options.nonces = 16;
    HttpDigestServer server(options);
    DigestClient client = DigestClient::answering(server.challenge(kPeer, false, now));
    int count = 0;
    const auto send = [&](Clock::time_point when) {
      char nc[9];
      std::snprintf(nc, sizeof nc, "%08x", ++count);
      client.nc = nc;
      return server.verify(client.header(), credentials, "POST", client.uri, when);
    };
    ASSERT_TRUE(send(now)) << c.label;
    for (int i = 0; i < c.challenges; ++i) {
      server.challenge("198.51.100." + std::to_string(i % c.addresses), false, now);
      if (c.useEvery > 0 && i % c.useEvery == c.useEvery - 1) {
        EXPECT_TRUE(send(now + 1s)) << c.label << " after " << i;
      }
    }
    const DigestCheck last = send(now + 2s);
    EXPECT_TRUE(last) << c.label << ": " << last.reason;
    EXPECT_EQ(server.issuedTo(kPeer), 1u) << c.label;
    EXPECT_EQ(server.issuedTo("198.51.100.0"), c.flooderHolds) << c.label;
    EXPECT_LE(server.issuedNonces(), 16u) << c.label;
  }
}

TEST(DigestVerify, HugeOrMalformedHeadersAreRefusedAsSuch) {
  const Clock::time_point now = at("2020-01-01T00:00:00Z");
  const Credentials credentials{"admin", Password(kSecret)};
  HttpDigestServer server;
  DigestClient client = DigestClient::answering(server.challenge(kPeer, false, now));
  client.cnonce = std::string(kMaxAuthorizationBytes, 'c');
  const DigestCheck huge = server.verify(client.header(), credentials, "POST", client.uri, now);
  EXPECT_FALSE(huge);
  EXPECT_NE(huge.reason.find("malformed: longer than"), std::string::npos) << huge.reason;
  const DigestCheck broken =
      server.verify("Digest username=\"admin", credentials, "POST", client.uri, now);
  EXPECT_FALSE(broken);
  EXPECT_NE(broken.reason.find("malformed"), std::string::npos) << broken.reason;
}

}  // namespace
}  // namespace kxd::onvif
