// Who may talk to kxd serve: the token on every API call, the Host header
// against DNS rebinding, no CORS; and the parts those checks are made of.
#include <gtest/gtest.h>

#include "serve/request_guard.h"
#include "serve/token.h"
#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

// Sends plain GET requests with chosen token and Host headers to a running server and reads from
// the status which check refused them: 401 for a missing credential, 403 for a wrong one or a
// foreign Host. The page test then looks at what a browser gets without a token. The last two
// tests call the host and token functions directly, with no server, on edge cases such as a port
// of 80800.
TEST(Access, TokenAndHostDecideEveryRequest) {
  ServerFixture server;
  int instance = server.createFixtureInstance();
  const std::string port = std::to_string(server.port());
  const std::string token = server.token();
  // Same length as the token but different in its first character, so the refusal has to come from
  // the contents and not from the length.
  const std::string wrong(token.size(), token[0] == 'a' ? 'b' : 'a');
  const std::string icon = "/api/icon/1006?instance=" + std::to_string(instance);
  // A token in the address counts only on some paths: /api/models ignores it and answers 401 as if
  // none came, while the icon and event paths read it, so a wrong one there gives 403.
  struct Case {
    std::string path;
    httplib::Headers headers;
    int status;
    const char* label;
  } cases[] = {
      {"/api/models", {}, 401, "no token"},
      {"/api/models", {{"X-Kxd-Token", wrong}}, 403, "wrong token"},
      {"/api/models", {{"X-Kxd-Token", token.substr(0, 31)}}, 403, "a prefix of the token"},
      {"/api/models", {{"X-Kxd-Token", token}}, 200, "token header"},
      {"/api/models", {{"Authorization", "Bearer " + token}}, 200, "bearer token"},
      {"/api/models", {{"Authorization", "Bearer " + wrong}}, 403, "wrong bearer token"},
      {"/api/models?token=" + token, {}, 401, "address token on a JSON call"},
      {icon + "&token=" + token, {}, 200, "address token on an icon"},
      {icon + "&token=" + wrong, {}, 403, "wrong address token on an icon"},
      {"/api/events?token=" + wrong, {}, 403, "wrong address token on the stream"},
      {"/api/models",
       {{"X-Kxd-Token", token}, {"Host", "evil.example:" + port}},
       403,
       "a foreign name"},
      {"/api/models", {{"X-Kxd-Token", token}, {"Host", "127.0.0.1:1"}}, 403, "another port"},
      {"/api/models", {{"X-Kxd-Token", token}, {"Host", "localhost:" + port}}, 200, "localhost"},
      {"/", {}, 200, "the page needs no token"},
      {"/", {{"Host", "evil.example:" + port}}, 403, "the page with a foreign name"},
      {"/etc/passwd", {}, 404, "no files"},
  };
  for (const Case& c : cases) {
    // httplib fills in Host from the address and port it connects to unless the row gives one, so
    // rows without Host pass that check.
    httplib::Client client("127.0.0.1", server.port());
    httplib::Result r = client.Get(c.path, c.headers);
    ASSERT_TRUE(r) << c.label;
    EXPECT_EQ(r->status, c.status) << c.label;
    // Checked on refusals as well as on 200s, since this header could let a foreign page read the
    // reply.
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << c.label;
  }
}

TEST(Access, ThePageComesWithItsScriptAndAStrictPolicy) {
  ServerFixture server;
  httplib::Client client("127.0.0.1", server.port());
  httplib::Result page = client.Get("/", {{"Origin", "http://evil.example"}});
  ASSERT_TRUE(page);
  // The policy's script-src 'self' bars inline scripts, so the page's code has to come by address
  // from the same server.
  EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
  httplib::Result script = client.Get("/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("EventSource"), std::string::npos);
}

TEST(Access, HostHeadersAgainstTheListenAddress) {
  struct Case {
    const char* host;
    const char* listen;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", true},
      {"LOCALHOST:8080", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1", false},  // port 80
      {"127.0.0.2:8080", "127.0.0.1", false},
      {"attacker.example:8080", "127.0.0.1", false},
      {"127.0.0.1.nip.example:8080", "127.0.0.1", false},
      {"[::1]:8080", "::1", true},
      {"[::1]:8080", "127.0.0.1", false},
      {"192.0.2.7:8080", "0.0.0.0", true},  // any address literal when listening on all
      {"camera.example:8080", "0.0.0.0", false},
      {"", "127.0.0.1", false},
      {"127.0.0.1:80800", "127.0.0.1", false},
  };
  // 80800 begins with 8080, and 127.0.0.1.nip.example begins with the listen address, so comparing
  // prefixes would let both through.
  for (const Case& c : cases)
    EXPECT_EQ(hostAllowed(c.host, c.listen, 8080), c.allowed) << c.host << " on " << c.listen;
}

TEST(Access, TokensAreLongRandomAndComparedWhole) {
  std::string a = generateToken(), b = generateToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(tokensEqual(a, a));
  EXPECT_FALSE(tokensEqual(b, a));
  EXPECT_FALSE(tokensEqual(a.substr(0, 31), a));
  EXPECT_FALSE(tokensEqual(a + "0", a));
  // Two empty strings count as unequal, so the empty result bearerToken gives for another scheme
  // cannot match even an empty token.
  EXPECT_FALSE(tokensEqual("", ""));
  EXPECT_EQ(bearerToken("Bearer " + a), a);
  EXPECT_EQ(bearerToken("bearer  " + a), a);
  EXPECT_EQ(bearerToken("Basic " + a), "");
}

}  // namespace
}  // namespace kxd::serve::testing
