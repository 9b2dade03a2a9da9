// The request as a handler sees it: the target decoded into path and
// query, fields looked up whatever their case, the first of a repeated
// field or parameter.
#include "http/message.h"

#include <gtest/gtest.h>

namespace kxd::http::testing {
namespace {

TEST(Message, SplitsAndDecodesTheTarget) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    const char* token;  // the first "token" parameter
  } cases[] = {
      {"/api/models", true, "/api/models", ""},
      {"/api/events?token=ab&token=cd", true, "/api/events", "ab"},
      {"/a%2Fb?token=a%20b+c", true, "/a/b", "a b c"},
      {"/?token=", true, "/", ""},
      {"/?x&token=1#frag", true, "/", "1"},
      {"/a%2", false, "", ""},
      {"/a%zz", false, "", ""},
      {"/a%00b", false, "", ""},
      {"/?token=%g1", false, "", ""},
  };
  for (const Case& c : cases) {
    Request r;
    ASSERT_EQ(splitTarget(c.target, &r.path, &r.query), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(r.path, c.path) << c.target;
    EXPECT_EQ(r.param("token"), c.token) << c.target;
  }
}

TEST(Message, FieldsIgnoreCaseAndKeepTheirOrder) {
  Headers h;
  h.add("X-Kxd-Token", "first");
  h.add("x-kxd-token", "second");
  h.add("Host", "h");
  EXPECT_EQ(h.get("X-KXD-TOKEN"), "first");
  EXPECT_EQ(h.count("x-Kxd-token"), 2u);
  EXPECT_EQ(h.get("Authorization"), "");
  EXPECT_FALSE(h.has("Authorization"));
  h.set("X-KXD-TOKEN", "only");
  EXPECT_EQ(h.count("x-kxd-token"), 1u);
  EXPECT_EQ(h.get("x-kxd-token"), "only");
}

}  // namespace
}  // namespace kxd::http::testing
