// The discovery responder over real UDP sockets: unicast probes on
// 127.0.0.1 get ProbeMatches from the matching targets and nothing else;
// hostile datagrams get no answer and do not stop it; answers are bounded
// per second; a new set of targets is answered from at once; Hello and Bye
// reach the group where this host has multicast, at a new set for the
// targets that come and go.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "discovery_fixture.h"
#include "onvif/discovery/discovery.h"
#include "onvif/xml/document.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {
namespace {

using namespace std::chrono_literals;
using test::probeText;
using test::UdpClient;

constexpr auto kAnswerTimeout = 2000ms;

DiscoveryTarget target(const std::string& uuidEnd, const std::string& name, int port) {
  return {"urn:uuid:00000000-0000-4000-8000-" + uuidEnd,
          {"onvif://www.onvif.org/type/ptz", "onvif://www.onvif.org/Profile/Streaming",
           "onvif://www.onvif.org/name/" + name, "onvif://www.onvif.org/hardware/Pelco-D"},
          "http://127.0.0.1:" + std::to_string(port) + "/onvif/device_service"};
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What an answer or announcement says, read by namespace.
struct Message {
  std::string action, relatesTo, messageId;
  std::string instanceId, messageNumber;
  std::string endpoint, xaddrs;
  std::vector<std::pair<std::string, std::string>> types;
  std::vector<std::string> scopes;
};

std::optional<Message> parse(const std::string& datagram) {
  std::string error;
  std::unique_ptr<XmlDocument> doc = XmlDocument::parse(datagram, &error);
  if (!doc) {
    ADD_FAILURE() << error << "\n" << datagram;
    return std::nullopt;
  }
  XmlElement envelope = doc->root();
  XmlElement header = envelope.child(ns::kSoapEnvelope, "Header");
  XmlElement body = envelope.child(ns::kSoapEnvelope, "Body").firstElement();
  Message m;
  m.action = header.child(ns::kAddressing, "Action").text();
  m.relatesTo = header.child(ns::kAddressing, "RelatesTo").text();
  m.messageId = header.child(ns::kAddressing, "MessageID").text();
  XmlElement sequence = header.child(ns::kDiscovery, "AppSequence");
  m.instanceId = sequence.attribute("InstanceId").value_or("");
  m.messageNumber = sequence.attribute("MessageNumber").value_or("");
  XmlElement described =
      body.is(ns::kDiscovery, "ProbeMatches") ? body.child(ns::kDiscovery, "ProbeMatch") : body;
  m.endpoint = described.child(ns::kAddressing, "EndpointReference")
                   .child(ns::kAddressing, "Address")
                   .text();
  m.xaddrs = described.child(ns::kDiscovery, "XAddrs").text();
  XmlElement types = described.child(ns::kDiscovery, "Types");
  for (const std::string& qname : words(types.text())) m.types.push_back(types.resolveQName(qname));
  m.scopes = words(described.child(ns::kDiscovery, "Scopes").text());
  return m;
}

// Until the condition holds or a bound passes.
template <typename F>
bool eventually(F condition) {
  const auto end = std::chrono::steady_clock::now() + kAnswerTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class DiscoveryResponderTest : public ::testing::Test {
 protected:
  void startWith(std::vector<DiscoveryTarget> targets, DiscoveryOptions options = loopback()) {
    responder_ = std::make_unique<DiscoveryResponder>(options);
    std::string error, note;
    ASSERT_TRUE(responder_->start(targets, &error, &note)) << error;
    ASSERT_GT(responder_->port(), 0);
  }
  static DiscoveryOptions loopback() {
    DiscoveryOptions o;
    o.port = 0;
    o.bindAddress = "127.0.0.1";
    return o;
  }
  // The answers to the probe, until none comes for a moment.
  std::vector<Message> answersTo(const std::string& probe) {
    EXPECT_TRUE(client_.send(responder_->port(), probe));
    std::vector<Message> out;
    for (auto wait = kAnswerTimeout;; wait = 200ms) {
      std::optional<std::string> d = client_.receive(wait);
      if (!d) break;
      if (std::optional<Message> m = parse(*d)) out.push_back(*m);
    }
    return out;
  }

  UdpClient client_;
  std::unique_ptr<DiscoveryResponder> responder_;
};

TEST_F(DiscoveryResponderTest, UnicastProbeGetsProbeMatches) {
  const DiscoveryTarget camera = target("000000000001", "Front%20door", 8080);
  startWith({camera});
  const std::vector<Message> answers = answersTo(
      probeText("uuid:53062770-f8a5-438e-b9b1-f05d892a4104",
                "<d:Types xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                "xmlns:dp0=\"http://www.onvif.org/ver10/network/wsdl\">dp0:NetworkVideoTransmitter"
                "</d:Types>"));
  ASSERT_EQ(answers.size(), 1u);
  const Message& m = answers[0];
  EXPECT_EQ(m.action, "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches");
  EXPECT_EQ(m.relatesTo, "uuid:53062770-f8a5-438e-b9b1-f05d892a4104");
  EXPECT_NE(m.messageId, m.relatesTo);
  EXPECT_EQ(m.endpoint, camera.endpoint);
  EXPECT_EQ(m.xaddrs, camera.xaddrs);
  EXPECT_EQ(m.scopes, camera.scopes);
  const std::vector<std::pair<std::string, std::string>> types = {
      {ns::kNetworkWsdl, "NetworkVideoTransmitter"}, {ns::kDevice, "Device"}};
  EXPECT_EQ(m.types, types);
  EXPECT_EQ(responder_->counts().answered, 1u);
}

// A probe that matches nothing gets no answer: the next probe's answer is
// the first to come back.
TEST_F(DiscoveryResponderTest, FiltersDecideWhetherItAnswers) {
  // One sender asks it all, not held to a sender's share.
  DiscoveryOptions options = loopback();
  options.answersPerSecondPerSender = options.answersPerSecond;
  startWith({target("000000000001", "Front%20door", 8080)}, options);
  const std::string dn = " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"";
  const struct {
    const char* label;
    std::string body, bindings;
    bool answered;
  } cases[] = {
      {"none", "", "", true},
      {"NetworkVideoTransmitter by another prefix", "<Types>x:NetworkVideoTransmitter</Types>",
       " xmlns:x=\"http://www.onvif.org/ver10/network/wsdl\"", true},
      {"tds:Device", "<Types>tds:Device</Types>",
       " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"", true},
      {"a wrong namespace", "<Types>dn:NetworkVideoTransmitter</Types>",
       " xmlns:dn=\"http://www.onvif.org/ver20/ptz/wsdl\"", false},
      {"a matching scope prefix", "<Scopes>onvif://www.onvif.org/name</Scopes>", "", true},
      {"a matching scope", "<Scopes>onvif://www.onvif.org/name/Front%20door</Scopes>", "", true},
      {"a scope we lack", "<Scopes>onvif://www.onvif.org/name/Back%20door</Scopes>", "", false},
      {"part of a segment", "<Scopes>onvif://www.onvif.org/na</Scopes>", "", false},
      {"type and scope",
       "<Types>dn:NetworkVideoTransmitter</Types><Scopes>onvif://www.onvif.org/type/ptz</Scopes>",
       dn, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "uuid:case-" + std::to_string(++n);
    ASSERT_TRUE(client_.send(responder_->port(), probeText(id, c.body, c.bindings)));
    ASSERT_TRUE(client_.send(responder_->port(), probeText(id + "-sentinel")));
    std::optional<std::string> first = client_.receive(kAnswerTimeout);
    ASSERT_TRUE(first) << c.label;
    std::optional<Message> m = parse(*first);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->relatesTo, c.answered ? id : id + "-sentinel") << c.label;
    if (c.answered) {
      std::optional<std::string> second = client_.receive(kAnswerTimeout);
      ASSERT_TRUE(second) << c.label;
      EXPECT_EQ(parse(*second)->relatesTo, id + "-sentinel") << c.label;
    }
  }
}

// Every matching target in one ProbeMatches, cut into datagrams only where
// one would pass the limit: with the 64 cameras one process may serve,
// each datagram within it and every camera once.
TEST_F(DiscoveryResponderTest, OneProbeMatchesCarriesEveryMatchingTarget) {
  std::vector<DiscoveryTarget> targets;
  for (int i = 0; i < 64; ++i) {
    char end[16];
    std::snprintf(end, sizeof end, "%012d", i);
    targets.push_back(target(end, i % 2 ? "Back" : "Front", 8080 + i));
  }
  startWith(targets);
  const struct {
    const char* label;
    std::string body;
    std::size_t cameras;
  } cases[] = {
      {"the 32 named Back", "<Scopes>onvif://www.onvif.org/name/Back</Scopes>", 32},
      {"all 64", "", 64},
  };
  // Every probe from a sender of its own, so that no budget decides.
  int n = 0;
  for (const auto& c : cases) {
    UdpClient client("127.0.0." + std::to_string(20 + n));
    const std::string id = "uuid:all-" + std::to_string(++n);
    ASSERT_TRUE(client.send(responder_->port(), probeText(id, c.body)));
    std::vector<std::string> datagrams;
    for (auto wait = kAnswerTimeout;; wait = 300ms) {
      std::optional<std::string> d = client.receive(wait);
      if (!d) break;
      datagrams.push_back(*d);
    }
    std::set<std::string> endpoints, ids;
    std::size_t matches = 0;
    for (const std::string& d : datagrams) {
      EXPECT_LE(d.size(), kDiscoveryDatagramLimit) << c.label;
      std::string error;
      std::unique_ptr<XmlDocument> doc = XmlDocument::parse(d, &error);
      ASSERT_TRUE(doc) << error;
      XmlElement header = doc->root().child(ns::kSoapEnvelope, "Header");
      EXPECT_EQ(header.child(ns::kAddressing, "RelatesTo").text(), id) << c.label;
      ids.insert(header.child(ns::kAddressing, "MessageID").text());
      XmlElement body = doc->root().child(ns::kSoapEnvelope, "Body");
      ASSERT_EQ(body.children(ns::kDiscovery, "ProbeMatches").size(), 1u) << c.label;
      for (XmlElement m :
           body.child(ns::kDiscovery, "ProbeMatches").children(ns::kDiscovery, "ProbeMatch")) {
        ++matches;
        endpoints.insert(
            m.child(ns::kAddressing, "EndpointReference").child(ns::kAddressing, "Address").text());
      }
    }
    EXPECT_EQ(matches, c.cameras) << c.label;
    EXPECT_EQ(endpoints.size(), c.cameras) << c.label;
    EXPECT_EQ(ids.size(), datagrams.size()) << c.label;
    // As few datagrams as the limit allows: a ProbeMatch here is under 1
    // KiB, so each datagram but the last carries more than 7 KiB of them.
    EXPECT_LE(datagrams.size(), (c.cameras * 1024) / (kDiscoveryDatagramLimit - 1024) + 1)
        << c.label;
  }
  const DiscoveryCounts counts = responder_->counts();
  EXPECT_EQ(counts.answered, 2u);
  EXPECT_EQ(counts.unsent, 0u);
}

// A flooder at its own address beside a real prober: the flooder is held
// to its share, the prober answered every time.
TEST_F(DiscoveryResponderTest, AFloodFromOneAddressLeavesAProberAnswered) {
  startWith({target("000000000001", "Front", 8080)});
  UdpClient flooder("127.0.0.2"), prober("127.0.0.3");
  int answered = 0;
  constexpr int kProbes = 6;
  for (int round = 0; round < kProbes; ++round) {
    for (int i = 0; i < 60; ++i)
      flooder.send(responder_->port(), probeText("uuid:flood-" + std::to_string(i)));
    const std::string id = "uuid:real-" + std::to_string(round);
    ASSERT_TRUE(prober.send(responder_->port(), probeText(id)));
    for (;;) {
      std::optional<std::string> d = prober.receive(kAnswerTimeout);
      if (!d) break;
      if (parse(*d)->relatesTo == id) {
        ++answered;
        break;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answered, kProbes);
  EXPECT_GT(responder_->counts().throttled, 0u);
}

TEST_F(DiscoveryResponderTest, HostileDatagramsGetNoAnswerAndDoNotStopIt) {
  startWith({target("000000000001", "Front", 8080)});
  std::string nest;
  for (int i = 0; i < 200; ++i) nest = "<x>" + nest + "</x>";
  const std::string ignored[] = {
      "",
      "not XML at all",
      std::string("\x00\x01\xff\xfe", 4),
      probeText("uuid:h1").substr(0, 150),
      "<!DOCTYPE s [<!ENTITY a \"b\">]>" + probeText("uuid:h2", "<Scopes>&a;</Scopes>"),
      "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>" +
          probeText("uuid:h3", "<Scopes>&lol3;</Scopes>"),
      "<!DOCTYPE s [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" +
          probeText("uuid:h4", "<Scopes>&xxe;</Scopes>"),
      probeText("uuid:h5", "<Types>" + nest + "</Types>"),
      probeText(""),  // no MessageID
  };
  // Past the limit: dropped unread, however good its content.
  std::string huge = probeText("uuid:huge");
  huge.insert(huge.find("<s:Body>"), kDiscoveryDatagramLimit, ' ');
  // At the limit: read and answered.
  std::string full = probeText("uuid:full");
  full.insert(full.find("<s:Body>"), kDiscoveryDatagramLimit - full.size(), ' ');
  ASSERT_EQ(full.size(), kDiscoveryDatagramLimit);

  for (const std::string& d : ignored) ASSERT_TRUE(client_.send(responder_->port(), d));
  ASSERT_TRUE(client_.send(responder_->port(), huge));
  ASSERT_TRUE(client_.send(responder_->port(), full));
  // Datagrams are handled in order, so the first answer is the last
  // probe's only if none before it was answered.
  std::optional<std::string> first = client_.receive(kAnswerTimeout);
  ASSERT_TRUE(first);
  EXPECT_EQ(parse(*first)->relatesTo, "uuid:full");
  const DiscoveryCounts counts = responder_->counts();
  EXPECT_EQ(counts.ignored, std::size(ignored));
  EXPECT_EQ(counts.oversized, 1u);
  EXPECT_EQ(counts.answered, 1u);
  EXPECT_TRUE(responder_->running());
}

TEST_F(DiscoveryResponderTest, AnswersAreBoundedPerSecond) {
  DiscoveryOptions options = loopback();
  options.answersPerSecond = 3;
  startWith({target("000000000001", "Front", 8080)}, options);
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(client_.send(responder_->port(), probeText("uuid:flood-" + std::to_string(i))));
  ASSERT_TRUE(eventually([&] {
    const DiscoveryCounts c = responder_->counts();
    return c.answered + c.throttled == 6;
  }));
  // The bucket refills over the test's own run time: at least 3, and far
  // fewer than 6 (two probes' worth of refill would take 0.6 s).
  const DiscoveryCounts c = responder_->counts();
  EXPECT_GE(c.answered, 3u);
  EXPECT_LE(c.answered, 4u);
  // A second later the bound has room again.
  std::this_thread::sleep_for(1100ms);
  while (client_.receive(50ms)) {
  }
  EXPECT_EQ(answersTo(probeText("uuid:later")).size(), 1u);
}

// The endpoint of every ProbeMatch in the answers to one probe.
std::set<std::string> matchedEndpoints(const UdpClient& client, int port,
                                       const std::string& probe) {
  EXPECT_TRUE(client.send(port, probe));
  std::set<std::string> endpoints;
  for (auto wait = kAnswerTimeout;; wait = 200ms) {
    std::optional<std::string> d = client.receive(wait);
    if (!d) break;
    std::string error;
    std::unique_ptr<XmlDocument> doc = XmlDocument::parse(*d, &error);
    if (!doc) {
      ADD_FAILURE() << error;
      break;
    }
    XmlElement matches =
        doc->root().child(ns::kSoapEnvelope, "Body").child(ns::kDiscovery, "ProbeMatches");
    for (XmlElement m : matches.children(ns::kDiscovery, "ProbeMatch"))
      endpoints.insert(
          m.child(ns::kAddressing, "EndpointReference").child(ns::kAddressing, "Address").text());
  }
  return endpoints;
}

TEST_F(DiscoveryResponderTest, ProbesAreAnsweredFromTheNewTargets) {
  const DiscoveryTarget front = target("000000000001", "Front", 8080),
                        back = target("000000000002", "Back", 8081),
                        side = target("000000000003", "Side", 8082);
  startWith({front, back});
  std::string error;
  ASSERT_TRUE(responder_->replaceTargets({back, side}, &error)) << error;
  EXPECT_EQ(matchedEndpoints(client_, responder_->port(), probeText("uuid:after")),
            (std::set<std::string>{back.endpoint, side.endpoint}));

  // A target that cannot be announced is refused, and the set stays.
  DiscoveryTarget blank = side;
  blank.xaddrs = "http://127.0.0.1:8082/onvif/device service";
  EXPECT_FALSE(responder_->replaceTargets({front, blank}, &error));
  EXPECT_NE(error.find("blank"), std::string::npos) << error;
  EXPECT_EQ(matchedEndpoints(client_, responder_->port(), probeText("uuid:kept")),
            (std::set<std::string>{back.endpoint, side.endpoint}));

  responder_->stop();
  EXPECT_FALSE(responder_->replaceTargets({front}, &error));
  EXPECT_NE(error.find("not running"), std::string::npos) << error;
}

TEST(DiscoveryResponder, StartRefusesWhatItCannotServe) {
  const DiscoveryTarget good = target("000000000001", "Front", 8080);
  DiscoveryTarget blank = good;
  blank.scopes.push_back("onvif://www.onvif.org/name/Front door");
  const struct {
    const char* label;
    std::string bindAddress, group;
    DiscoveryTarget target;
  } cases[] = {
      {"an IPv6 address", "::1", wsd::kGroup, good},
      {"a name", "camera.local", wsd::kGroup, good},
      {"a group that is no multicast address", "127.0.0.1", "192.0.2.1", good},
      {"a scope with a blank", "127.0.0.1", wsd::kGroup, blank},
  };
  for (const auto& c : cases) {
    DiscoveryOptions o;
    o.port = 0;
    o.bindAddress = c.bindAddress;
    o.group = c.group;
    DiscoveryResponder responder(o);
    std::string error;
    EXPECT_FALSE(responder.start({c.target}, &error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
    EXPECT_FALSE(responder.running()) << c.label;
    EXPECT_EQ(responder.port(), 0) << c.label;
  }
}

TEST(DiscoveryResponder, StartsAndStopsAgainFromAnyThread) {
  DiscoveryOptions o;
  o.port = 0;
  DiscoveryResponder responder(o);
  const DiscoveryTarget camera = target("000000000001", "Front", 8080);
  std::string error, note;
  ASSERT_TRUE(responder.start({camera}, &error, &note)) << error;
  // Loopback: said so, not refused.
  EXPECT_NE(note.find("unicast probes only"), std::string::npos) << note;
  EXPECT_FALSE(responder.start({camera}, &error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;
  UdpClient client;
  ASSERT_TRUE(client.send(responder.port(), probeText("uuid:first")));
  std::optional<std::string> first = client.receive(kAnswerTimeout);
  ASSERT_TRUE(first);

  std::vector<std::thread> stoppers;
  for (int i = 0; i < 4; ++i) stoppers.emplace_back([&] { responder.stop(); });
  for (std::thread& t : stoppers) t.join();
  EXPECT_FALSE(responder.running());

  ASSERT_TRUE(responder.start({camera}, &error)) << error;
  ASSERT_TRUE(client.send(responder.port(), probeText("uuid:again")));
  std::optional<std::string> again = client.receive(kAnswerTimeout);
  ASSERT_TRUE(again);
  EXPECT_EQ(parse(*again)->relatesTo, "uuid:again");
  // A new start is a new instance, even within the same second.
  EXPECT_GT(std::stoul(parse(*again)->instanceId), std::stoul(parse(*first)->instanceId));
  const auto before = std::chrono::steady_clock::now();
  responder.stop();
  // The thread is woken, not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - before, kDiscoveryPollInterval);
}

// The first IPv4 address of an interface that is up, multicast and not
// loopback; "" when this host has none.
std::string interfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_MULTICAST) == 0 ||
        (i->ifa_flags & IFF_LOOPBACK) != 0)
      continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// A member of the group on a port of its own, which hears what is sent
// there, its own datagrams too (IP_MULTICAST_LOOP).
class GroupListener {
 public:
  explicit GroupListener(const std::string& interface) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t length = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    ip_mreq m{};
    ::inet_pton(AF_INET, wsd::kGroup, &m.imr_multiaddr);
    ::inet_pton(AF_INET, interface.c_str(), &m.imr_interface);
    joined_ = ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    const unsigned char loop = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    if (interface != "0.0.0.0")
      ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &m.imr_interface, sizeof m.imr_interface);
  }
  ~GroupListener() { ::close(fd_); }

  int port() const { return port_; }
  // Whether a datagram sent to the group comes back here.
  bool hearsTheGroup() {
    if (!joined_) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, wsd::kGroup, &to.sin_addr);
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    const char ping[] = "ping";
    if (::sendto(fd_, ping, 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 4) return false;
    std::optional<std::string> d = UdpClient::receiveOn(fd_, 500ms);
    return d && *d == "ping";
  }
  // The next announcement (datagrams that are no SOAP envelope skipped).
  std::optional<Message> next() {
    for (;;) {
      std::optional<std::string> d = UdpClient::receiveOn(fd_, kAnswerTimeout);
      if (!d) return std::nullopt;
      if (d->find("Envelope") != std::string::npos) return parse(*d);
    }
  }
  // The next Hello or Bye: the group also carries the test's probes.
  std::optional<Message> nextAnnouncement() {
    for (;;) {
      std::optional<Message> m = next();
      if (!m || m->action.find("/Probe") == std::string::npos) return m;
    }
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool joined_ = false;
};

// A group listener on the parameter's address (an interface's own, or
// 0.0.0.0), and options for a responder there on the listener's port
// (shared, as responders share 3702); skipped where multicast does not loop
// back.
class DiscoveryMulticastTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    address = GetParam() == "interface" ? interfaceAddress() : GetParam();
    if (address.empty()) GTEST_SKIP() << "no multicast interface";
    listener = std::make_unique<GroupListener>(address);
    if (!listener->hearsTheGroup())
      GTEST_SKIP() << "multicast to " << wsd::kGroup << " does not loop back on " << address;
  }
  DiscoveryOptions options() const {
    DiscoveryOptions o;
    o.port = listener->port();
    o.bindAddress = address;
    return o;
  }
  std::string address;
  std::unique_ptr<GroupListener> listener;
};

TEST_P(DiscoveryMulticastTest, HelloProbeAndByeOnTheGroup) {
  DiscoveryResponder responder(options());
  const DiscoveryTarget camera = target("000000000001", "Front", 8080);
  std::string error, note;
  ASSERT_TRUE(responder.start({camera}, &error, &note)) << error;
  EXPECT_EQ(note, "");

  std::optional<Message> hello = listener->nextAnnouncement();
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->action, "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello");
  EXPECT_EQ(hello->endpoint, camera.endpoint);
  EXPECT_EQ(hello->xaddrs, camera.xaddrs);
  EXPECT_EQ(hello->scopes, camera.scopes);
  EXPECT_EQ(hello->types.size(), 2u);

  // A probe to the group, answered to its sender alone.
  UdpClient client(address);
  in_addr interface {};
  ::inet_pton(AF_INET, address.c_str(), &interface);
  if (address != "0.0.0.0")
    ::setsockopt(client.fd(), IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
  ASSERT_TRUE(client.sendTo(wsd::kGroup, listener->port(), probeText("uuid:multicast-probe")));
  std::optional<std::string> answer = client.receive(kAnswerTimeout);
  ASSERT_TRUE(answer);
  EXPECT_EQ(parse(*answer)->relatesTo, "uuid:multicast-probe");

  responder.stop();
  std::optional<Message> bye = listener->nextAnnouncement();
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->action, "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye");
  EXPECT_EQ(bye->endpoint, camera.endpoint);
  EXPECT_GT(std::stoul(bye->messageNumber), std::stoul(hello->messageNumber));
}

// A new set, as a reload makes: Bye for the target that went, Hello for
// the one that came, nothing for the one in both; stop says Bye to the rest.
TEST_P(DiscoveryMulticastTest, ByeAndHelloForTheTargetsThatGoAndCome) {
  DiscoveryResponder responder(options());
  const DiscoveryTarget front = target("000000000001", "Front", 8080),
                        back = target("000000000002", "Back", 8081),
                        side = target("000000000003", "Side", 8082);
  std::string error;
  ASSERT_TRUE(responder.start({front, back}, &error)) << error;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(listener->nextAnnouncement());

  ASSERT_TRUE(responder.replaceTargets({back, side}, &error)) << error;
  const auto bye = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye";
  const auto hello = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello";
  std::vector<std::pair<std::string, std::string>> heard;
  for (int i = 0; i < 2; ++i) {
    std::optional<Message> m = listener->nextAnnouncement();
    ASSERT_TRUE(m);
    heard.emplace_back(m->action, m->endpoint);
  }
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{{bye, front.endpoint},
                                                                     {hello, side.endpoint}}));
  responder.stop();
  heard.clear();
  for (int i = 0; i < 2; ++i) {
    std::optional<Message> m = listener->nextAnnouncement();
    ASSERT_TRUE(m);
    heard.emplace_back(m->action, m->endpoint);
  }
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{{bye, back.endpoint},
                                                                     {bye, side.endpoint}}));
}

INSTANTIATE_TEST_SUITE_P(Discovery, DiscoveryMulticastTest,
                         ::testing::Values("0.0.0.0", "interface"), [](const auto& info) {
                           return info.param == "0.0.0.0" ? "Any" : "Interface";
                         });

}  // namespace
}  // namespace kxd::onvif
