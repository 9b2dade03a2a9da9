// The digest formulas against the public worked examples (the ONVIF
// Application Programmer's Guide's UsernameToken, RFC 2617 section 3.5,
// RFC 7616 section 3.9.1), and the Base64 and comparison helpers under them.
#include <gtest/gtest.h>

#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"

namespace kxd::onvif {
namespace {

TEST(SecurityFacts, OnvifGuideUsernameTokenExample) {
  const auto nonce = base64Decode("LKqI6G/AikKCQrN0zqZFlg==");
  ASSERT_TRUE(nonce);
  EXPECT_EQ(nonce->size(), 16u);
  EXPECT_EQ(base64Encode(wsPasswordDigest(*nonce, "2010-09-16T07:50:45Z", "userpassword")),
            "tuOSpGlFlIXsozq4HFNeeGeFLEI=");
}

struct DigestExample {
  const char* label;
  DigestAlgorithm algorithm;
  const char *user, *realm, *password, *method, *uri, *nonce, *nc, *cnonce, *response;
};

TEST(SecurityFacts, HttpDigestWorkedExamples) {
  const DigestExample examples[] = {
      {"RFC 2617 3.5", DigestAlgorithm::Md5, "Mufasa", "testrealm@host.com", "Circle Of Life",
       "GET", "/dir/index.html", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b",
       "6629fae49393a05397450978507c4ef1"},
      {"RFC 7616 3.9.1 MD5", DigestAlgorithm::Md5, "Mufasa", "http-auth@example.org",
       "Circle of Life", "GET", "/dir/index.html", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
       "00000001", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "8ca523f5e9506fed4657c9700eebdbec"},
      {"RFC 7616 3.9.1 SHA-256", DigestAlgorithm::Sha256, "Mufasa", "http-auth@example.org",
       "Circle of Life", "GET", "/dir/index.html", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
       "00000001", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
       "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
  };
  for (const DigestExample& e : examples) {
    EXPECT_EQ(httpDigestResponse(e.algorithm, e.user, e.realm, e.password, e.method, e.uri, e.nonce,
                                 e.nc, e.cnonce, kQopAuth),
              e.response)
        << e.label;
  }
}

TEST(SecurityFacts, AlgorithmNames) {
  EXPECT_EQ(parseDigestAlgorithm(""), DigestAlgorithm::Md5);
  EXPECT_EQ(parseDigestAlgorithm("md5"), DigestAlgorithm::Md5);
  EXPECT_EQ(parseDigestAlgorithm("SHA-256"), DigestAlgorithm::Sha256);
  EXPECT_EQ(parseDigestAlgorithm("sha-256"), DigestAlgorithm::Sha256);
  for (const char* refused : {"MD5-sess", "SHA-256-sess", "SHA-512-256", "SHA1", "MD5 "}) {
    EXPECT_FALSE(parseDigestAlgorithm(refused)) << refused;
  }
}

TEST(SecurityFacts, Base64BothWays) {
  // RFC 4648 section 10.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64Encode(bytes), text) << bytes;
    EXPECT_EQ(base64Decode(text), std::string(bytes)) << text;
  }
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
  // xs:base64Binary lets white space stand between characters.
  EXPECT_EQ(base64Decode(" Zm9v\r\nYmFy\t"), std::string("foobar"));
}

TEST(SecurityFacts, Base64RefusesWhatIsNotBase64) {
  const char* refused[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Z===",      // too much padding
      "====",      //
      "Zg==Zm8=",  // padding inside
      "Zm9v!mFy",  // outside the alphabet
      "Zm9-",      // URL-safe alphabet
      "Zm9vY",     // not a multiple of four
  };
  for (const char* text : refused) EXPECT_FALSE(base64Decode(text)) << text;
}

TEST(SecurityFacts, ConstantTimeEqualsComparesBytes) {
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_TRUE(constantTimeEquals("", ""));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
  EXPECT_FALSE(constantTimeEquals("abc", ""));
  EXPECT_FALSE(constantTimeEquals(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(SecurityFacts, RandomBytesDiffer) {
  const std::string a = randomBytes(16), b = randomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kxd::onvif
