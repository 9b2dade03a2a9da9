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

// n attributes without a prefix: a0="" to a(n-1)="".
std::string manyAttributes(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"\"";
  return out;
}

// Documents that pugixml would read one way and a careful reader another:
// a NUL or a reference to one ends the text early, a second document or
// Body goes unseen, a duplicate attribute has two values. Each is refused
// with what it is.
TEST(SoapRequest, RefusesDocumentsThatReadTwoWays) {
  const std::string ptz = "xmlns:p=\"http://www.onvif.org/ver20/ptz/wsdl\"";
  const std::string stop = "<p:Stop " + ptz + "/>";
  auto token = [](const std::string& text) {
    return "<m:GetProfile xmlns:m=\"http://www.onvif.org/ver10/media/wsdl\"><m:ProfileToken>" +
           text + "</m:ProfileToken></m:GetProfile>";
  };
  const std::string soap = "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"";
  const std::string body = "<s:Body>" + stop + "</s:Body>";
  struct Case {
    const char* label;
    std::string text;
    const char* subcode;
    const char* reason;  // a piece of the fault's reason
  } cases[] = {
      {"a raw NUL", envelope(token(std::string("profile_1\0evil", 14))), "ter:WellFormed",
       "U+0000"},
      {"a raw NUL after the envelope", envelope(stop) + std::string("\0<x/>", 5), "ter:WellFormed",
       "U+0000"},
      {"&#0;", envelope(token("profile_1&#0;evil")), "ter:WellFormed", "U+0000"},
      {"&#x0;", envelope(token("profile_1&#x0;evil")), "ter:WellFormed", "U+0000"},
      {"&#0; in an attribute", envelope("<p:Stop " + ptz + " a=\"x&#0;y\"/>"), "ter:WellFormed",
       "U+0000"},
      {"a raw C0 control", envelope(token("good\x01hidden")), "ter:WellFormed", "U+0001"},
      {"a C0 control by reference", envelope(token("good&#x1b;[2J")), "ter:WellFormed", "U+001B"},
      {"a raw C1 control", envelope(token("good\xC2\x9Bhidden")), "ter:WellFormed", "U+009B"},
      {"a C1 control by reference", envelope(token("good&#155;hidden")), "ter:WellFormed",
       "U+009B"},
      {"a reference to no character", envelope(token("a&#xD800;b")), "ter:WellFormed",
       "names no XML character"},
      {"a reference past Unicode", envelope(token("a&#x110000;b")), "ter:WellFormed",
       "names no XML character"},
      {"text that is not UTF-8", envelope(token("caf\xE9")), "ter:WellFormed", "not UTF-8"},
      {"a second document", envelope(stop) + envelope(token("profile_1")), "ter:WellFormed",
       "an XML declaration after the start"},
      {"a second root", envelope(stop) + "<s:Envelope " + soap + ">" + body + "</s:Envelope>",
       "ter:WellFormed", "a second root element"},
      {"text after the root", envelope(stop) + "trailing", "ter:WellFormed",
       "text outside the root"},
      {"a duplicate attribute", envelope("<p:Stop " + ptz + " a=\"1\" a=\"2\"/>"), "ter:WellFormed",
       "attribute a appears twice"},
      {"a prefix declared twice", envelope("<p:Stop " + ptz + " " + ptz + "/>"), "ter:WellFormed",
       "attribute xmlns:p appears twice"},
      {"one attribute under two prefixes",
       envelope("<p:Stop " + ptz + " xmlns:q=\"urn:x\" xmlns:r=\"urn:x\" q:a=\"1\" r:a=\"2\"/>"),
       "ter:WellFormed", "attribute {urn:x}a appears twice"},
      {"too many attributes",
       envelope("<p:Stop " + ptz + manyAttributes(kXmlAttributeLimit) + "/>"), "ter:WellFormed",
       "more than 256 attributes"},
      {"two Bodies", "<s:Envelope " + soap + ">" + body + body + "</s:Envelope>", "ter:Tag",
       "after its Body"},
      {"a Header after the Body", "<s:Envelope " + soap + ">" + body + "<s:Header/></s:Envelope>",
       "ter:Tag", "after its Body"},
      {"two Headers", "<s:Envelope " + soap + "><s:Header/><s:Header/>" + body + "</s:Envelope>",
       "ter:Tag", "two Headers"},
      {"another element in the envelope",
       "<s:Envelope " + soap + "><s:Extra/>" + body + "</s:Envelope>", "ter:Tag",
       "other than Header and Body"},
      {"two operations", envelope(stop + stop), "ter:Tag", "more than one operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SoapFault fault;
    EXPECT_FALSE(parseSoapRequest(c.text, &fault));
    EXPECT_EQ(fault.code, "env:Sender");
    EXPECT_EQ(fault.subcode, c.subcode) << fault.reason;
    EXPECT_NE(fault.reason.find(c.reason), std::string::npos) << fault.reason;
  }
  // The reason names the element, but no more of a long name than a line
  // can hold.
  const std::string name = "p:" + std::string(30000, 'N');
  SoapFault fault;
  EXPECT_FALSE(parseSoapRequest(envelope("<" + name + " " + ptz + ">&#1;</" + name + ">"), &fault));
  EXPECT_NE(fault.reason.find("U+0001 in <p:NNN"), std::string::npos) << fault.reason;
  EXPECT_LE(fault.reason.size(), 200u);
}

// What strictness leaves alone: the blanks XML text may hold, by reference
// too; any other character; an element name that is not UTF-8, which the
// dispatcher names back as an operation it does not serve.
TEST(SoapRequest, TakesWhatXmlAllows) {
  const std::string profile =
      "<m:GetProfile xmlns:m=\"http://www.onvif.org/ver10/media/wsdl\">"
      "<m:Name a=\"&#9;&#10;&#13;x\">";
  const std::pair<std::string, std::string> cases[] = {
      {"tab&#9;newline&#10;return&#13;end", "tab\tnewline\nreturn\rend"},
      {"euro &#x20AC; &amp; &lt;", "euro \xE2\x82\xAC & <"},
      {"Cam\xC3\xA9ra\xC2\xA0\xF0\x9F\x93\xB7", "Cam\xC3\xA9ra\xC2\xA0\xF0\x9F\x93\xB7"},
      {"<![CDATA[&#0; is text here]]>", "&#0; is text here"},
  };
  for (const auto& [written, read] : cases) {
    SoapFault fault;
    std::optional<SoapRequest> r =
        parseSoapRequest(envelope(profile + written + "</m:Name></m:GetProfile>"), &fault);
    ASSERT_TRUE(r) << written << ": " << fault.reason;
    XmlElement name = r->operation.child(ns::kMedia, "Name");
    EXPECT_EQ(name.text(), read);
    EXPECT_EQ(name.attribute("a").value_or(""), "\t\n\rx");
  }
  SoapFault fault;
  // As many attributes as the bound allows: the envelope's own declaration
  // and the operation's.
  std::optional<SoapRequest> r =
      parseSoapRequest(envelope("<p:Stop xmlns:p=\"http://www.onvif.org/ver20/ptz/wsdl\"" +
                                manyAttributes(kXmlAttributeLimit - 1) + "/>"),
                       &fault);
  EXPECT_TRUE(r) << fault.reason;
  r = parseSoapRequest(envelope("<Frob\xFF\xFE/>"), &fault);
  ASSERT_TRUE(r) << fault.reason;
  EXPECT_EQ(r->operation.localName(), "Frob\xFF\xFE");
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
