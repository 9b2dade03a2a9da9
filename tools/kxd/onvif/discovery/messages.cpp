// Building and reading the WS-Discovery messages; the segment rule for
// scopes.
#include "onvif/discovery/messages.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>

#include "onvif/discovery/protocol.h"
#include "onvif/xml/namespaces.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif {

namespace {

// The types in the answers' prefixes, which soapEnvelope declares (dn for
// ns::kNetworkWsdl, tds for ns::kDevice).
const std::string kOurTypes =
    std::string("dn:") + wsd::kTransmitterType + " tds:" + wsd::kDeviceType;

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

std::string element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + xmlEscape(text) + "</" + name + ">";
}

std::string header(const char* action, const std::string& to, const std::string& messageId,
                   const std::string& relatesTo, AppSequence sequence) {
  std::string out = element("wsa:MessageID", messageId);
  if (!relatesTo.empty()) out += element("wsa:RelatesTo", relatesTo);
  out += element("wsa:To", to) + element("wsa:Action", action);
  out += "<wsd:AppSequence InstanceId=\"" + std::to_string(sequence.instanceId) +
         "\" MessageNumber=\"" + std::to_string(sequence.messageNumber) + "\"/>";
  return out;
}

std::string endpointReference(const DiscoveryTarget& target) {
  return "<wsa:EndpointReference>" + element("wsa:Address", target.endpoint) +
         "</wsa:EndpointReference>";
}

// What Hello and ProbeMatch say of a target, after its endpoint reference.
std::string description(const DiscoveryTarget& target) {
  return element("wsd:Types", kOurTypes) + element("wsd:Scopes", joined(target.scopes)) +
         element("wsd:XAddrs", target.xaddrs) +
         element("wsd:MetadataVersion", std::to_string(wsd::kMetadataVersion));
}

std::string probeMatch(const DiscoveryTarget& target) {
  return "<wsd:ProbeMatch>" + endpointReference(target) + description(target) + "</wsd:ProbeMatch>";
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX read as its byte, so that %41 and A, or %2f and %2F, are one
// segment; a % without two hex digits stays as it is.
std::string percentDecoded(const std::string& segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int hi = hexValue(segment[i + 1]), lo = hexValue(segment[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += segment[i];
  }
  return out;
}

// A URI cut into what the segment rule compares.
struct UriParts {
  std::string scheme;
  std::string authority;
  std::vector<std::string> segments;  // decoded
  bool dotSegment = false;            // holds "." or ".."
};

std::optional<UriParts> uriParts(const std::string& uri) {
  const std::size_t colon = uri.find(':');
  if (colon == 0 || colon == std::string::npos) return std::nullopt;
  UriParts parts;
  parts.scheme = uri.substr(0, colon);
  if (parts.scheme.find_first_of("/?#") != std::string::npos) return std::nullopt;
  std::string rest = uri.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));  // query and fragment are not compared
  if (rest.compare(0, 2, "//") == 0) {
    const std::size_t end = rest.find('/', 2);
    parts.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  // "/a/b/" is the segments a and b: the leading slash starts the path,
  // a trailing one ends it.
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = rest.find('/', start);
    const std::string raw = rest.substr(start, slash == std::string::npos ? slash : slash - start);
    if (raw == "." || raw == "..") parts.dotSegment = true;
    parts.segments.push_back(percentDecoded(raw));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool segmentPrefix(const std::string& probeScope, const std::string& targetScope) {
  const std::optional<UriParts> p = uriParts(probeScope), t = uriParts(targetScope);
  if (!p || !t || p->dotSegment || t->dotSegment) return false;
  if (!equalIgnoringCase(p->scheme, t->scheme) || !equalIgnoringCase(p->authority, t->authority))
    return false;
  if (p->segments.size() > t->segments.size()) return false;
  for (std::size_t i = 0; i < p->segments.size(); ++i)
    if (p->segments[i] != t->segments[i]) return false;
  return true;
}

}  // namespace

std::string helloMessage(const DiscoveryTarget& target, const std::string& messageId,
                         AppSequence sequence) {
  return soapEnvelope(
      "<wsd:Hello>" + endpointReference(target) + description(target) + "</wsd:Hello>",
      header(wsd::kHelloAction, wsd::kMulticastTo, messageId, "", sequence));
}

std::string byeMessage(const DiscoveryTarget& target, const std::string& messageId,
                       AppSequence sequence) {
  return soapEnvelope("<wsd:Bye>" + endpointReference(target) + "</wsd:Bye>",
                      header(wsd::kByeAction, wsd::kMulticastTo, messageId, "", sequence));
}

std::string probeMatchesMessage(const std::vector<const DiscoveryTarget*>& targets,
                                const std::string& relatesTo, const std::string& messageId,
                                AppSequence sequence) {
  std::string matches;
  for (const DiscoveryTarget* target : targets) matches += probeMatch(*target);
  return soapEnvelope(
      "<wsd:ProbeMatches>" + matches + "</wsd:ProbeMatches>",
      header(wsd::kProbeMatchesAction, wsd::kAnonymousTo, messageId, relatesTo, sequence));
}

std::vector<std::vector<const DiscoveryTarget*>> splitProbeMatches(
    const std::vector<const DiscoveryTarget*>& targets, const std::string& relatesTo,
    std::size_t limit, std::size_t* left) {
  // A message is its envelope and the ProbeMatch elements one after the
  // other, so its size is the empty one's plus theirs. The envelope is
  // measured at its largest: a MessageID as long as newMessageId's, and
  // both AppSequence numbers at their widest.
  const std::size_t envelope =
      probeMatchesMessage({}, relatesTo, newMessageId(), {UINT32_MAX, UINT32_MAX}).size();
  std::vector<std::vector<const DiscoveryTarget*>> out;
  std::size_t used = 0;
  if (left) *left = 0;
  for (const DiscoveryTarget* target : targets) {
    const std::size_t size = probeMatch(*target).size();
    if (envelope + size > limit) {
      if (left) ++*left;
      continue;
    }
    if (out.empty() || used + size > limit) {
      out.emplace_back();
      used = envelope;
    }
    out.back().push_back(target);
    used += size;
  }
  return out;
}

std::optional<Probe> readProbe(const std::string& datagram, std::string* error) {
  SoapFault fault;
  std::optional<SoapRequest> request = parseSoapRequest(datagram, &fault);
  if (!request) {
    *error = fault.reason;
    return std::nullopt;
  }
  const std::string action = request->header.child(ns::kAddressing, "Action").text();
  if (action != wsd::kProbeAction || !request->operation.is(ns::kDiscovery, "Probe")) {
    *error = "not a Probe (action \"" + action + "\")";
    return std::nullopt;
  }
  Probe probe;
  probe.messageId = request->messageId;
  if (probe.messageId.empty()) {
    *error = "a Probe without a MessageID, which an answer could not relate to";
    return std::nullopt;
  }
  if (probe.messageId.size() > kMessageIdLimit) {
    *error = "a MessageID longer than " + std::to_string(kMessageIdLimit) + " bytes";
    return std::nullopt;
  }
  const XmlElement types = request->operation.child(ns::kDiscovery, "Types");
  for (const std::string& qname : words(types.text()))
    probe.types.push_back(types.resolveQName(qname));
  const XmlElement scopes = request->operation.child(ns::kDiscovery, "Scopes");
  probe.scopes = words(scopes.text());
  if (scopes) {
    const std::vector<std::string> rule = words(scopes.attribute("MatchBy").value_or(""));
    if (!rule.empty()) probe.matchBy = rule.front();
  }
  return probe;
}

bool scopeMatches(const std::string& probeScope, const std::string& targetScope,
                  const std::string& matchBy) {
  if (matchBy.empty() || matchBy == wsd::kMatchByRfc2396 || matchBy == wsd::kMatchByRfc3986)
    return segmentPrefix(probeScope, targetScope);
  if (matchBy == wsd::kMatchByStrcmp0) return probeScope == targetScope;
  return false;
}

bool probeMatches(const Probe& probe, const DiscoveryTarget& target) {
  for (const auto& [uri, local] : probe.types) {
    const bool ours = (uri == ns::kNetworkWsdl && local == wsd::kTransmitterType) ||
                      (uri == ns::kDevice && local == wsd::kDeviceType);
    if (!ours) return false;
  }
  for (const std::string& scope : probe.scopes) {
    bool found = false;
    for (const std::string& mine : target.scopes)
      if (scopeMatches(scope, mine, probe.matchBy)) found = true;
    if (!found) return false;
  }
  return true;
}

std::string newMessageId() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t a = random(), b = random();
  char text[48];
  std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-%04x-%012llx",
                static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xffff),
                static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3fff)),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

}  // namespace kxd::onvif
