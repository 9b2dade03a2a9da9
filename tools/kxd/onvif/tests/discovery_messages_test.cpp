// WS-Discovery messages as pure functions: what Hello, Bye and ProbeMatches
// say, read back by namespace; which probes are read; and the Types and
// Scopes rules that decide a match.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "discovery_fixture.h"
#include "onvif/discovery/messages.h"
#include "onvif/discovery/protocol.h"
#include "onvif/xml/document.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {
namespace {

using test::probeText;

DiscoveryTarget cameraTarget() {
  return {"urn:uuid:5f3a0c1e-0d2b-4c4e-9a1f-3b2c1d0e4f5a",
          {"onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/Profile/Streaming",
           "onvif://www.onvif.org/name/Front%20door", "onvif://www.onvif.org/hardware/Pelco-D"},
          "http://192.0.2.2:8080/onvif/device_service"};
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A message we built, parsed through the one XML path.
struct Read {
  std::unique_ptr<XmlDocument> document;
  XmlElement header, body;
  std::string text(const char* uri, const char* local) const {
    return header.child(uri, local).text();
  }
};

Read readBack(const std::string& message) {
  Read r;
  std::string error;
  r.document = XmlDocument::parse(message, &error);
  EXPECT_TRUE(r.document) << error << "\n" << message;
  if (!r.document) return r;
  XmlElement envelope = r.document->root();
  EXPECT_TRUE(envelope.is(ns::kSoapEnvelope, "Envelope"));
  r.header = envelope.child(ns::kSoapEnvelope, "Header");
  r.body = envelope.child(ns::kSoapEnvelope, "Body").firstElement();
  return r;
}

// The target's description in a Hello or a ProbeMatch.
void expectDescription(XmlElement e, const DiscoveryTarget& target) {
  EXPECT_EQ(e.child(ns::kAddressing, "EndpointReference").child(ns::kAddressing, "Address").text(),
            target.endpoint);
  XmlElement types = e.child(ns::kDiscovery, "Types");
  std::vector<std::pair<std::string, std::string>> resolved;
  for (const std::string& qname : words(types.text()))
    resolved.push_back(types.resolveQName(qname));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {ns::kNetworkWsdl, "NetworkVideoTransmitter"}, {ns::kDevice, "Device"}};
  EXPECT_EQ(resolved, expected);
  EXPECT_EQ(words(e.child(ns::kDiscovery, "Scopes").text()), target.scopes);
  EXPECT_EQ(e.child(ns::kDiscovery, "XAddrs").text(), target.xaddrs);
  EXPECT_EQ(e.child(ns::kDiscovery, "MetadataVersion").text(), "1");
}

void expectSequence(const Read& r, std::uint32_t instance, std::uint32_t number) {
  XmlElement sequence = r.header.child(ns::kDiscovery, "AppSequence");
  EXPECT_EQ(sequence.attribute("InstanceId").value_or(""), std::to_string(instance));
  EXPECT_EQ(sequence.attribute("MessageNumber").value_or(""), std::to_string(number));
}

TEST(DiscoveryMessages, HelloAnnouncesTheTargetToTheGroup) {
  const DiscoveryTarget target = cameraTarget();
  const Read r = readBack(helloMessage(target, "urn:uuid:hello-1", {1700000000u, 1}));
  EXPECT_EQ(r.text(ns::kAddressing, "Action"), wsd::kHelloAction);
  EXPECT_EQ(r.text(ns::kAddressing, "To"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
  EXPECT_EQ(r.text(ns::kAddressing, "MessageID"), "urn:uuid:hello-1");
  EXPECT_FALSE(r.header.child(ns::kAddressing, "RelatesTo"));
  expectSequence(r, 1700000000u, 1);
  ASSERT_TRUE(r.body.is(ns::kDiscovery, "Hello"));
  expectDescription(r.body, target);
}

TEST(DiscoveryMessages, ByeNamesOnlyTheEndpoint) {
  const DiscoveryTarget target = cameraTarget();
  const Read r = readBack(byeMessage(target, "urn:uuid:bye-1", {7, 9}));
  EXPECT_EQ(r.text(ns::kAddressing, "Action"), wsd::kByeAction);
  EXPECT_EQ(r.text(ns::kAddressing, "To"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
  EXPECT_EQ(r.text(ns::kAddressing, "MessageID"), "urn:uuid:bye-1");
  expectSequence(r, 7, 9);
  ASSERT_TRUE(r.body.is(ns::kDiscovery, "Bye"));
  EXPECT_EQ(
      r.body.child(ns::kAddressing, "EndpointReference").child(ns::kAddressing, "Address").text(),
      target.endpoint);
  EXPECT_FALSE(r.body.child(ns::kDiscovery, "XAddrs"));
}

TEST(DiscoveryMessages, ProbeMatchesRelatesToTheProbe) {
  const DiscoveryTarget target = cameraTarget();
  const Read r =
      readBack(probeMatchesMessage({&target}, "uuid:probe-42", "urn:uuid:answer-1", {3, 4}));
  EXPECT_EQ(r.text(ns::kAddressing, "Action"), wsd::kProbeMatchesAction);
  EXPECT_EQ(r.text(ns::kAddressing, "RelatesTo"), "uuid:probe-42");
  EXPECT_EQ(r.text(ns::kAddressing, "To"),
            "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
  EXPECT_EQ(r.text(ns::kAddressing, "MessageID"), "urn:uuid:answer-1");
  expectSequence(r, 3, 4);
  ASSERT_TRUE(r.body.is(ns::kDiscovery, "ProbeMatches"));
  const std::vector<XmlElement> matches = r.body.children(ns::kDiscovery, "ProbeMatch");
  ASSERT_EQ(matches.size(), 1u);
  expectDescription(matches[0], target);
}

// Cameras named Camera-0 ... Camera-(n-1), each a distinct device.
std::vector<DiscoveryTarget> cameras(int n, std::size_t nameBytes = 8) {
  std::vector<DiscoveryTarget> out;
  for (int i = 0; i < n; ++i) {
    DiscoveryTarget t = cameraTarget();
    const std::string number = std::to_string(i);
    t.endpoint =
        "urn:uuid:5f3a0c1e-0d2b-4c4e-9a1f-" + std::string(12 - number.size(), '0') + number;
    t.scopes[2] = "onvif://www.onvif.org/name/" + std::string(nameBytes, 'n') + number;
    out.push_back(t);
  }
  return out;
}

// One ProbeMatches carries every matching target; it is cut only where one
// message would pass the limit, each part as full as it can be, every
// target once and in order, and a target that cannot fit alone left out.
TEST(DiscoveryMessages, OneProbeMatchesForAllTargetsSplitOnlyPastTheLimit) {
  const struct {
    const char* label;
    int targets;
    std::size_t nameBytes, limit;
    std::size_t messages, left;  // messages: 0 for "more than one"
  } cases[] = {
      {"one camera", 1, 8, 8192, 1, 0},
      {"three cameras", 3, 8, 8192, 1, 0},
      {"64 cameras in 8 KiB datagrams", 64, 8, 8192, 0, 0},
      {"64 cameras with long names", 64, 900, 8192, 0, 0},
      {"none fits", 2, 9000, 8192, 0, 2},
  };
  for (const auto& c : cases) {
    const std::vector<DiscoveryTarget> all = cameras(c.targets, c.nameBytes);
    std::vector<const DiscoveryTarget*> targets;
    for (const DiscoveryTarget& t : all) targets.push_back(&t);
    std::size_t left = 99;
    const auto groups = splitProbeMatches(targets, "uuid:probe-7", c.limit, &left);
    EXPECT_EQ(left, c.left) << c.label;
    if (c.messages > 0) {
      EXPECT_EQ(groups.size(), c.messages) << c.label;
    } else if (c.left == 0) {
      EXPECT_GT(groups.size(), 1u) << c.label;
    }
    std::vector<std::string> endpoints;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::string message =
          probeMatchesMessage(groups[g], "uuid:probe-7", newMessageId(), {UINT32_MAX, UINT32_MAX});
      EXPECT_LE(message.size(), c.limit) << c.label << ", message " << g;
      // As full as it can be: the next message's first target would not fit.
      if (g + 1 < groups.size()) {
        std::vector<const DiscoveryTarget*> more = groups[g];
        more.push_back(groups[g + 1].front());
        EXPECT_GT(probeMatchesMessage(more, "uuid:probe-7", newMessageId(), {1, 1}).size(), c.limit)
            << c.label << ", message " << g;
      }
      const Read r = readBack(message);
      EXPECT_EQ(r.text(ns::kAddressing, "RelatesTo"), "uuid:probe-7") << c.label;
      const std::vector<XmlElement> matches = r.body.children(ns::kDiscovery, "ProbeMatch");
      EXPECT_EQ(matches.size(), groups[g].size()) << c.label;
      for (std::size_t m = 0; m < matches.size(); ++m) {
        expectDescription(matches[m], *groups[g][m]);
        endpoints.push_back(matches[m]
                                .child(ns::kAddressing, "EndpointReference")
                                .child(ns::kAddressing, "Address")
                                .text());
      }
    }
    std::vector<std::string> expected;
    if (c.left == 0)
      for (const DiscoveryTarget& t : all) expected.push_back(t.endpoint);
    EXPECT_EQ(endpoints, expected) << c.label;
  }
}

// Texts from a request (the probe's MessageID) or a configuration go in
// escaped: the message stays well-formed and reads back as sent.
TEST(DiscoveryMessages, TextsAreEscaped) {
  DiscoveryTarget target = cameraTarget();
  target.endpoint = "urn:a&b<c>\"d'";
  target.xaddrs = "http://h/onvif/device_service?a=1&b=<2>";
  target.scopes = {"onvif://www.onvif.org/name/x&y"};
  const std::string relatesTo = "uuid:</wsa:RelatesTo><evil/>&amp;";
  const Read r = readBack(probeMatchesMessage({&target}, relatesTo, "urn:uuid:m", {1, 1}));
  EXPECT_EQ(r.text(ns::kAddressing, "RelatesTo"), relatesTo);
  ASSERT_TRUE(r.body);
  expectDescription(r.body.child(ns::kDiscovery, "ProbeMatch"), target);
}

TEST(DiscoveryMessages, MessageIdsAreFreshVersion4Urns) {
  const std::string a = newMessageId(), b = newMessageId();
  const std::regex uuid(
      "urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(a, uuid)) << a;
  EXPECT_TRUE(std::regex_match(b, uuid)) << b;
  EXPECT_NE(a, b);
}

TEST(DiscoveryMessages, ReadsAProbeWhateverItsPrefixes) {
  std::string error;
  const std::optional<Probe> probe = readProbe(
      probeText("uuid:53062770-f8a5-438e-b9b1-f05d892a4104",
                "<d:Types xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\">dp0:NetworkVideoTransmitter"
                "</d:Types><Scopes MatchBy=\" http://schemas.xmlsoap.org/ws/2005/04/discovery/"
                "rfc3986 \">onvif://www.onvif.org/type  onvif://www.onvif.org/name</Scopes>"),
      &error);
  ASSERT_TRUE(probe) << error;
  EXPECT_EQ(probe->messageId, "uuid:53062770-f8a5-438e-b9b1-f05d892a4104");
  const std::vector<std::pair<std::string, std::string>> types = {
      {ns::kNetworkWsdl, "NetworkVideoTransmitter"}};
  EXPECT_EQ(probe->types, types);
  EXPECT_EQ(probe->scopes,
            (std::vector<std::string>{"onvif://www.onvif.org/type", "onvif://www.onvif.org/name"}));
  EXPECT_EQ(probe->matchBy, wsd::kMatchByRfc3986);
}

TEST(DiscoveryMessages, RefusesWhatIsNoReadableProbe) {
  const std::string soap11 =
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>";
  std::string nest;
  for (int i = 0; i < 40; ++i) nest = "<x>" + nest + "</x>";
  const std::string deep = probeText("uuid:1", "<Types>" + nest + "</Types>");
  std::string resolve = probeText("uuid:1");
  resolve.replace(resolve.find("discovery/Probe"), 15, "discovery/Resolve");
  std::string probeBodyInOtherNamespace = probeText("uuid:1");
  probeBodyInOtherNamespace.replace(
      probeBodyInOtherNamespace.find("xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""),
      56, "xmlns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery/other\"");
  const struct {
    const char* label;
    std::string datagram;
  } cases[] = {
      {"empty", ""},
      {"not XML", "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n\r\n"},
      {"binary", std::string("\x00\xff\xfe\x01<", 5)},
      {"truncated", probeText("uuid:1").substr(0, 200)},
      {"a DTD",
       "<!DOCTYPE s:Envelope [<!ENTITY x \"y\">]>" + probeText("uuid:1", "<Types>&x;</Types>")},
      {"an entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
       "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">]>" +
           probeText("uuid:1", "<Scopes>&lol2;</Scopes>")},
      {"an external entity", "<!DOCTYPE s [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" +
                                 probeText("uuid:1", "<Scopes>&xxe;</Scopes>")},
      {"nested too deep", deep},
      {"SOAP 1.1", soap11},
      {"another action", resolve},
      {"a Probe in another namespace", probeBodyInOtherNamespace},
      {"no MessageID", probeText("")},
      {"a MessageID past the limit", probeText("uuid:" + std::string(kMessageIdLimit, 'a'))},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(readProbe(c.datagram, &error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
  }
}

// Each probe scope must begin one of ours by whole path segments.
TEST(DiscoveryMessages, ScopeRules) {
  const std::string rfc3986 = wsd::kMatchByRfc3986, rfc2396 = wsd::kMatchByRfc2396,
                    strcmp0 = wsd::kMatchByStrcmp0;
  const std::string ours = "onvif://www.onvif.org/name/Front%20door";
  const struct {
    const char* probe;
    std::string matchBy;
    bool match;
  } cases[] = {
      {"onvif://www.onvif.org/name/Front%20door", "", true},
      {"onvif://www.onvif.org/name", "", true},
      {"onvif://www.onvif.org/name/", "", true},
      {"onvif://www.onvif.org/", "", true},
      {"onvif://www.onvif.org", "", true},
      {"onvif://www.onvif.org/na", "", false},  // part of a segment
      {"onvif://www.onvif.org/name/Front", "", false},
      {"onvif://www.onvif.org/name/Front%20door/more", "", false},
      {"onvif://www.onvif.org/Name", "", false},  // paths keep their case
      {"ONVIF://WWW.ONVIF.ORG/name", "", true},   // scheme and authority do not
      {"onvif://www.onvif.org/name/Front%20Door", "", false},
      {"onvif://www.onvif.org/name/Front%20doo", "", false},
      {"onvif://www.onvif.org/%6eame", "", true},  // %6e is n
      {"onvif://www.onvif.org/name?q=1", "", true},
      {"onvif://www.onvif.org/name#part", "", true},
      {"onvif://www.onvif.org/name/./Front%20door", "", false},
      {"onvif://www.onvif.org/x/../name", "", false},
      {"onvif://other.example/name", "", false},
      {"http://www.onvif.org/name", "", false},
      {"onvif:/name", "", false},
      {"no scheme", "", false},
      {"onvif://www.onvif.org/name", rfc3986, true},
      {"onvif://www.onvif.org/na", rfc3986, false},
      {"onvif://www.onvif.org/name", rfc2396, true},
      {"onvif://www.onvif.org/name", strcmp0, false},
      {"onvif://www.onvif.org/name/Front%20door", strcmp0, true},
      {"onvif://www.onvif.org/name", "http://schemas.xmlsoap.org/ws/2005/04/discovery/ldap", false},
      {"onvif://www.onvif.org/name", "http://example.com/any-rule", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scopeMatches(c.probe, ours, c.matchBy), c.match)
        << c.probe << " by \"" << c.matchBy << "\"";
}

// Types by namespace URI and local name, never by prefix; all of the
// probe's types and scopes must match.
TEST(DiscoveryMessages, TypesAndScopesDecideTheMatch) {
  const std::string dn = " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"";
  const std::string tds = " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"";
  const struct {
    const char* label;
    std::string body, bindings;
    bool match;
  } cases[] = {
      {"no filter", "", "", true},
      {"empty Types and Scopes", "<Types/><Scopes> </Scopes>", "", true},
      {"dn:NetworkVideoTransmitter", "<Types>dn:NetworkVideoTransmitter</Types>", dn, true},
      {"another prefix, same namespace", "<Types>nvt:NetworkVideoTransmitter</Types>",
       " xmlns:nvt=\"http://www.onvif.org/ver10/network/wsdl\"", true},
      {"bound on the Types element",
       "<Types xmlns:q=\"http://www.onvif.org/ver10/network/wsdl\">q:NetworkVideoTransmitter"
       "</Types>",
       "", true},
      {"the default namespace",
       "<d:Types xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
       "xmlns=\"http://www.onvif.org/ver10/network/wsdl\">NetworkVideoTransmitter</d:Types>",
       "", true},
      {"tds:Device", "<Types>tds:Device</Types>", tds, true},
      {"both", "<Types>dn:NetworkVideoTransmitter tds:Device</Types>", dn + tds, true},
      {"dn bound to a wrong namespace", "<Types>dn:NetworkVideoTransmitter</Types>",
       " xmlns:dn=\"http://www.onvif.org/ver10/device/wsdl\"", false},
      {"an unbound prefix", "<Types>zz:NetworkVideoTransmitter</Types>", "", false},
      // The Probe's default namespace is WS-Discovery's, so this is
      // wsd:NetworkVideoTransmitter.
      {"unprefixed", "<Types>NetworkVideoTransmitter</Types>", "", false},
      {"one type of ours, one not", "<Types>tds:Device trt:Media</Types>",
       tds + " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\"", false},
      {"a matching scope", "<Scopes>onvif://www.onvif.org/type/ptz</Scopes>", "", true},
      {"a matching prefix", "<Scopes>onvif://www.onvif.org/hardware</Scopes>", "", true},
      {"a scope we lack", "<Scopes>onvif://www.onvif.org/location/country/china</Scopes>", "",
       false},
      {"part of a segment", "<Scopes>onvif://www.onvif.org/na</Scopes>", "", false},
      {"two scopes, both ours",
       "<Scopes>onvif://www.onvif.org/type onvif://www.onvif.org/name/Front%20door</Scopes>", "",
       true},
      {"two scopes, one ours",
       "<Scopes>onvif://www.onvif.org/type onvif://www.onvif.org/name/Back</Scopes>", "", false},
      {"type and scope",
       "<Types>dn:NetworkVideoTransmitter</Types><Scopes>onvif://www.onvif.org/"
       "Profile/Streaming</Scopes>",
       dn, true},
  };
  const DiscoveryTarget target = cameraTarget();
  for (const auto& c : cases) {
    std::string error;
    const std::optional<Probe> probe = readProbe(probeText("uuid:t", c.body, c.bindings), &error);
    ASSERT_TRUE(probe) << c.label << ": " << error;
    EXPECT_EQ(probeMatches(*probe, target), c.match) << c.label;
  }
}

}  // namespace
}  // namespace kxd::onvif
