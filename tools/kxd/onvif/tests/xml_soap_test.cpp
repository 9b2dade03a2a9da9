// The XML path and SOAP envelopes: elements found by namespace, whatever
// their prefix; hostile documents (DTDs, entity bombs, external entities,
// deep nesting, other encodings) refused with the fault that names them;
// answers that escape every text and parse back to it.
#include <gtest/gtest.h>

#include "onvif/xml/document.h"
#include "onvif/xml/namespaces.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif {
namespace {

std::string envelope(const std::string& body, const std::string& header = "",
                     const std::string& prefix = "s") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
         "=\"http://www.w3.org/2003/05/soap-envelope\">" +
         (header.empty() ? "" : "<" + prefix + ":Header>" + header + "</" + prefix + ":Header>") +
         "<" + prefix + ":Body>" + body + "</" + prefix + ":Body></" + prefix + ":Envelope>";
}

TEST(SoapRequest, FindsTheOperationByNamespaceWhateverThePrefix) {
  const std::string bodies[] = {
      "<tptz:Stop xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\"/>",
      "<a:Stop xmlns:a=\"http://www.onvif.org/ver20/ptz/wsdl\"/>",
      "<Stop xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"/>",
  };
  for (const std::string& body : bodies) {
    for (const char* prefix : {"s", "SOAP-ENV", "env"}) {
      SoapFault fault;
      std::optional<SoapRequest> r = parseSoapRequest(envelope(body, "", prefix), &fault);
      ASSERT_TRUE(r) << body << ": " << fault.reason;
      EXPECT_TRUE(r->operation.is(ns::kPtz, "Stop")) << body;
      EXPECT_FALSE(r->operation.is(ns::kMedia, "Stop")) << body;
    }
  }
  // The right local name in the wrong namespace is another operation.
  SoapFault fault;
  std::optional<SoapRequest> r =
      parseSoapRequest(envelope("<x:Stop xmlns:x=\"urn:example:other\"/>"), &fault);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->operation.is(ns::kPtz, "Stop"));
}

TEST(SoapRequest, ReadsTheUsernameToken) {
  const std::string header =
      "<wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
      "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"http://docs.oasis-open.org/wss/"
      "2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken>"
      "<wsse:Username>admin</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/"
      "2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
      "tuOSpGlFlIXsozq4HFNeeGeFLEI=</wsse:Password><wsse:Nonce>LKqI6G/AikKCQrN0zqZFlg==</"
      "wsse:Nonce>"
      "<wsu:Created>2010-09-16T07:50:45Z</wsu:Created></wsse:UsernameToken></wsse:Security>";
  SoapFault fault;
  std::optional<SoapRequest> r = parseSoapRequest(
      envelope("<GetProfiles xmlns=\"http://www.onvif.org/ver10/media/wsdl\"/>", header), &fault);
  ASSERT_TRUE(r) << fault.reason;
  ASSERT_TRUE(r->token);
  EXPECT_EQ(r->token->username, "admin");
  EXPECT_EQ(r->token->password, "tuOSpGlFlIXsozq4HFNeeGeFLEI=");
  EXPECT_NE(r->token->passwordType.find("#PasswordDigest"), std::string::npos);
  EXPECT_EQ(r->token->nonce, "LKqI6G/AikKCQrN0zqZFlg==");
  EXPECT_EQ(r->token->created, "2010-09-16T07:50:45Z");
}

std::string nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

TEST(SoapRequest, RefusesWhatIsNotASoap12Request) {
  struct Case {
    const char* label;
    std::string text;
    const char* code;
    const char* subcode;
  } cases[] = {
      {"not XML", "GET / HTTP/1.1", "env:Sender", "ter:WellFormed"},
      {"cut", envelope("<a/>").substr(0, 60), "env:Sender", "ter:WellFormed"},
      {"empty", "", "env:Sender", "ter:WellFormed"},
      {"no envelope", "<Envelope><Body/></Envelope>", "env:Sender", "ter:Tag"},
      {"no body", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"/>", "env:Sender",
       "ter:Tag"},
      {"empty body", envelope(""), "env:Sender", "ter:Tag"},
      {"SOAP 1.1",
       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><a/></s:Body>"
       "</s:Envelope>",
       "env:VersionMismatch", ""},
      {"entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
       "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>" +
           envelope("<a>&lol2;</a>").substr(38),
       "env:Sender", "ter:WellFormed"},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           envelope("<a>&x;</a>").substr(38),
       "env:Sender", "ter:WellFormed"},
      {"other encoding",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + envelope("<a/>").substr(38), "env:Sender",
       "ter:WellFormed"},
      {"too deep", envelope(nested(200)), "env:Sender", "ter:WellFormed"},
  };
  for (const Case& c : cases) {
    SoapFault fault;
    EXPECT_FALSE(parseSoapRequest(c.text, &fault)) << c.label;
    EXPECT_FALSE(fault.reason.empty()) << c.label;
    EXPECT_EQ(fault.code, c.code) << c.label;
    EXPECT_EQ(fault.subcode, c.subcode) << c.label << ": " << fault.reason;
  }
}

TEST(SoapAnswer, EscapesEveryTextAndParsesBackToIt) {
  const std::string texts[] = {
      "rtsp://10.0.0.5/live?a=1&b=<2>",
      "quote \" and ' apostrophe",
      "Cam\xE9ra",      // a descriptor's Latin-1 byte
      "Caméra",         // already UTF-8
      "bell\x07 gone",  // XML 1.0 holds no control characters
      "]]> end of CDATA",
  };
  const std::string expected[] = {
      "rtsp://10.0.0.5/live?a=1&b=<2>",
      "quote \" and ' apostrophe",
      "Caméra",
      "Caméra",
      "bell gone",
      "]]> end of CDATA",
  };
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string answer = soapEnvelope("<tt:Name a=\"" + xmlEscape(texts[i]) + "\">" +
                                            xmlEscape(texts[i]) + "</tt:Name>");
    std::string error;
    std::unique_ptr<XmlDocument> doc = XmlDocument::parse(answer, &error);
    ASSERT_TRUE(doc) << error << "\n" << answer;
    XmlElement name = doc->root().child(ns::kSoapEnvelope, "Body").child(ns::kSchema, "Name");
    ASSERT_TRUE(name) << answer;
    EXPECT_EQ(name.text(), expected[i]);
    EXPECT_EQ(name.attribute("a").value_or(""), expected[i]);
  }
}

TEST(SoapAnswer, FaultCarriesItsCodesAndReason) {
  const std::string answer = soapFaultEnvelope(invalidArgument("ter:NoProfile", "no <profile>"));
  std::string error;
  std::unique_ptr<XmlDocument> doc = XmlDocument::parse(answer, &error);
  ASSERT_TRUE(doc) << error;
  XmlElement fault = doc->root().child(ns::kSoapEnvelope, "Body").child(ns::kSoapEnvelope, "Fault");
  XmlElement code = fault.child(ns::kSoapEnvelope, "Code");
  EXPECT_EQ(code.child(ns::kSoapEnvelope, "Value")
                .resolveQName(code.child(ns::kSoapEnvelope, "Value").text()),
            (std::pair<std::string, std::string>{ns::kSoapEnvelope, "Sender"}));
  XmlElement sub = code.child(ns::kSoapEnvelope, "Subcode");
  EXPECT_EQ(sub.child(ns::kSoapEnvelope, "Value").text(), "ter:InvalidArgVal");
  EXPECT_EQ(sub.child(ns::kSoapEnvelope, "Subcode").child(ns::kSoapEnvelope, "Value").text(),
            "ter:NoProfile");
  EXPECT_EQ(fault.child(ns::kSoapEnvelope, "Reason").child(ns::kSoapEnvelope, "Text").text(),
            "no <profile>");
  EXPECT_EQ(invalidArgument("", "").httpStatus(), 400);
  EXPECT_EQ(actionNotSupported("").httpStatus(), 500);
}

// Nesting up to the bound is a request like any other.
TEST(SoapRequest, TakesNestingUpToTheBound) {
  SoapFault fault;
  EXPECT_TRUE(parseSoapRequest(envelope(nested(kXmlDepthLimit - 3)), &fault)) << fault.reason;
}

}  // namespace
}  // namespace kxd::onvif
