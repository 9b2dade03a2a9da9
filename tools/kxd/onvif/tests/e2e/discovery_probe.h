// A unicast WS-Discovery probe, as libonvif builds it, sent over UDP to one
// port on loopback; the first answer is read back as a ProbeMatches and
// checked the way a multicast client would check it (RelatesTo).
#ifndef KXD_ONVIF_E2E_DISCOVERY_PROBE_H
#define KXD_ONVIF_E2E_DISCOVERY_PROBE_H

#include <string>

namespace onvife2e {

struct ProbeResult {
  bool ok = false;
  std::string error;      // why it failed, for a person
  std::string reply;      // the datagram, as received
  std::string messageId;  // the probe's MessageID
  std::string relatesTo;  // the answer's RelatesTo
  std::string types;      // the ProbeMatch's Types
};

// Sends libonvif's probe to 127.0.0.1:port and waits at most timeoutMs for
// an answer. The answer must be a SOAP 1.2 envelope whose body is a
// ProbeMatches relating to the probe's MessageID.
ProbeResult probe(int port, int timeoutMs);

}  // namespace onvife2e

#endif
