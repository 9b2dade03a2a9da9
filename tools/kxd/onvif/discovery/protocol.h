// The facts of WS-Discovery that kxd onvif relies on, as the April 2005
// draft ("Web Services Dynamic Discovery (WS-Discovery)", the version that
// the ONVIF Core document names) and SOAP-over-UDP define them, and the
// types an ONVIF device announces (the ONVIF Core document, "Device
// discovery"). The namespaces themselves are in xml/namespaces.h.
#ifndef KXD_ONVIF_DISCOVERY_PROTOCOL_H
#define KXD_ONVIF_DISCOVERY_PROTOCOL_H

namespace kxd::onvif::wsd {

// The port and IPv4 group of the discovery multicast ("Protocol
// assignments").
constexpr int kPort = 3702;
constexpr const char* kGroup = "239.255.255.250";

// wsa:Action of each message.
constexpr const char* kHelloAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Hello";
constexpr const char* kByeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Bye";
constexpr const char* kProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
constexpr const char* kProbeMatchesAction =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";

// wsa:To of the multicast messages (Hello, Bye), and of answers, which
// go back to the sender (WS-Addressing's anonymous role).
constexpr const char* kMulticastTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
constexpr const char* kAnonymousTo =
    "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

// The MatchBy rules for Scopes that we serve. Without MatchBy the probe
// means the RFC 2396 rule; ONVIF names the same rule after RFC 3986, which
// replaced RFC 2396. Both: scheme and authority equal ignoring case, the
// probe's path a prefix of ours by whole segments, compared with case,
// query and fragment ignored. strcmp0: the two texts equal. A probe with
// another rule (uuid, ldap, or one we do not know) matches nothing.
constexpr const char* kMatchByRfc2396 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc2396";
constexpr const char* kMatchByRfc3986 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
constexpr const char* kMatchByStrcmp0 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";

// The types an ONVIF device announces: the network video transmitter
// (dn:, the namespace ns::kNetworkWsdl) and the device management service
// (tds:, ns::kDevice).
constexpr const char* kTransmitterType = "NetworkVideoTransmitter";
constexpr const char* kDeviceType = "Device";

// The metadata version of our targets: what they announce never changes
// while they run.
constexpr int kMetadataVersion = 1;

}  // namespace kxd::onvif::wsd

#endif
