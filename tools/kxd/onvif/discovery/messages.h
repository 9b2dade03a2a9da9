// WS-Discovery messages as pure functions: Hello, Bye and ProbeMatches
// built from a target, a Probe read through the one XML path, and the
// rules that decide whether a probe's Types and Scopes match a target.
#ifndef KXD_ONVIF_DISCOVERY_MESSAGES_H
#define KXD_ONVIF_DISCOVERY_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kxd::onvif {

// One device as discovery announces it.
struct DiscoveryTarget {
  std::string endpoint;             // urn:uuid:... (identity.h's endpointUuid)
  std::vector<std::string> scopes;  // service/scopes.h's deviceScopes
  std::string xaddrs;               // "http://HOST:PORT/onvif/device_service"

  bool operator==(const DiscoveryTarget& o) const {
    return endpoint == o.endpoint && scopes == o.scopes && xaddrs == o.xaddrs;
  }
  bool operator!=(const DiscoveryTarget& o) const { return !(*this == o); }
};

// A probe's MessageID is a URI, a urn:uuid of 45 characters as clients send
// it; a longer one is refused so that each answer, which repeats it, stays
// one small datagram.
constexpr std::size_t kMessageIdLimit = 256;

// wsd:AppSequence: InstanceId grows with every start of the responder,
// MessageNumber with every message it sends, so that clients can order
// what they hear and drop stale news.
struct AppSequence {
  std::uint32_t instanceId = 0;
  std::uint32_t messageNumber = 0;
};

// Whole SOAP 1.2 envelopes, every text escaped. messageId is the message's
// own wsa:MessageID; relatesTo the probe's.
std::string helloMessage(const DiscoveryTarget& target, const std::string& messageId,
                         AppSequence sequence);
std::string byeMessage(const DiscoveryTarget& target, const std::string& messageId,
                       AppSequence sequence);
// One ProbeMatches with a ProbeMatch for each target, in order.
std::string probeMatchesMessage(const std::vector<const DiscoveryTarget*>& targets,
                                const std::string& relatesTo, const std::string& messageId,
                                AppSequence sequence);

// The targets that answer one probe, cut into as few ProbeMatches as keep
// every message within `limit` bytes (whatever MessageID newMessageId
// gives it and whatever its AppSequence), in order: one ProbeMatches for
// all of them wherever they fit in one. A target that does not fit alone
// is left out and counted in *left (when given).
std::vector<std::vector<const DiscoveryTarget*>> splitProbeMatches(
    const std::vector<const DiscoveryTarget*>& targets, const std::string& relatesTo,
    std::size_t limit, std::size_t* left = nullptr);

// What a probe asks for. Types are resolved QNames (namespace URI, local
// name); no Types and no Scopes means every target.
struct Probe {
  std::string messageId;
  std::vector<std::pair<std::string, std::string>> types;
  std::vector<std::string> scopes;
  std::string matchBy;  // the Scopes' MatchBy; "" for the default rule
};

// The probe in a datagram; nothing, and why in *error, for text that is not
// a SOAP 1.2 envelope (or holds a DTD), is no Probe (by wsa:Action and body
// element) or has no MessageID. A Types QName whose prefix is not bound
// resolves to no namespace, and so matches no target.
std::optional<Probe> readProbe(const std::string& datagram, std::string* error);

// Whether the probe's scope matches one of the target's by its rule
// (discovery/protocol.h names the rules).
bool scopeMatches(const std::string& probeScope, const std::string& targetScope,
                  const std::string& matchBy);

// Every type of the probe is one of ours (NetworkVideoTransmitter, Device)
// and every scope matches one of the target's.
bool probeMatches(const Probe& probe, const DiscoveryTarget& target);

// A fresh urn:uuid for a message's wsa:MessageID (random, version 4).
std::string newMessageId();

}  // namespace kxd::onvif

#endif
