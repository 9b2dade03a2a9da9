// SOAP 1.2 envelopes as kxd onvif reads and writes them: the request's
// header (its WS-Security UsernameToken) and its operation, the first
// element of the body; answers and faults in an envelope that declares
// every prefix its body uses.
#ifndef KXD_ONVIF_XML_SOAP_H
#define KXD_ONVIF_XML_SOAP_H

#include <memory>
#include <optional>
#include <string>

#include "onvif/xml/document.h"

namespace kxd::onvif {

// The wsse:UsernameToken of the request's wsse:Security header, its texts
// as sent.
struct SoapUsernameToken {
  std::string username;
  std::string password;
  std::string passwordType;  // the Password element's Type attribute
  std::string nonce;         // Base64, as sent
  std::string created;       // wsu:Created
};

struct SoapRequest {
  std::unique_ptr<XmlDocument> document;
  XmlElement header;     // may be empty
  XmlElement operation;  // the body's first element
  std::optional<SoapUsernameToken> token;
  // WS-Addressing MessageID, for the RelatesTo of answers that need one.
  std::string messageId;
};

// A SOAP fault: env:Sender or env:Receiver, a subcode in ter: (or any
// prefix the answer's envelope declares), and a reason for people.
struct SoapFault {
  std::string code;     // "env:Sender", "env:Receiver", "env:VersionMismatch"
  std::string subcode;  // "ter:ActionNotSupported", "" for none
  std::string subsubcode;
  std::string reason;
  // HTTP status of the answer: 400 for the sender's faults, 500 for ours.
  int httpStatus() const { return code == "env:Sender" ? 400 : 500; }
};

// The request read; nothing and a fault when it cannot be read:
// ter:WellFormed for a document XmlDocument::parse refuses, ter:Tag for
// one that is not a SOAP 1.2 envelope of at most one Header, then one Body
// of one operation, and nothing else; VersionMismatch for another
// envelope.
std::optional<SoapRequest> parseSoapRequest(const std::string& body, SoapFault* fault);

// Text for an element's content or an attribute's value: & < > " ' as
// references, control characters (which XML 1.0 cannot hold) dropped,
// bytes that are not UTF-8 read as Latin-1 (descriptor texts are).
std::string xmlEscape(const std::string& text);

// A whole answer: the envelope, with the prefixes env, tt, ter, tds, trt,
// tptz, timg, wsa, wsd, dn, xs and xsi declared, around body (the
// operation's response element(s), already escaped). header goes into
// env:Header when not empty.
std::string soapEnvelope(const std::string& body, const std::string& header = "");
std::string soapFaultEnvelope(const SoapFault& fault);

// The standard faults the services answer with.
SoapFault actionNotSupported(const std::string& reason);  // env:Receiver ter:ActionNotSupported
SoapFault notAuthorized();                                // env:Sender ter:NotAuthorized
SoapFault invalidArgument(const std::string& subsubcode, const std::string& reason);

}  // namespace kxd::onvif

#endif
