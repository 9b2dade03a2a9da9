#include "onvif/xml/soap.h"

#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

// The ONVIF Core document names these for requests it cannot read:
// ter:WellFormed for XML that is not, ter:Tag for a wrong element.
SoapFault senderFault(const char* subcode, const std::string& reason) {
  return {"env:Sender", subcode, "", reason};
}

std::optional<SoapUsernameToken> readToken(XmlElement header) {
  XmlElement security = header.child(ns::kSecurity, "Security");
  XmlElement token = security.child(ns::kSecurity, "UsernameToken");
  if (!token) return std::nullopt;
  SoapUsernameToken t;
  t.username = token.child(ns::kSecurity, "Username").text();
  XmlElement password = token.child(ns::kSecurity, "Password");
  t.password = password.text();
  t.passwordType = password.attribute("Type").value_or("");
  t.nonce = token.child(ns::kSecurity, "Nonce").text();
  t.created = token.child(ns::kSecurityUtility, "Created").text();
  return t;
}

// A byte run that is UTF-8, or nothing.
std::size_t utf8Length(const std::string& s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && c < 0xC2) return 0;  // overlong
  return n;
}

}  // namespace

std::optional<SoapRequest> parseSoapRequest(const std::string& body, SoapFault* fault) {
  std::string error;
  std::unique_ptr<XmlDocument> doc = XmlDocument::parse(body, &error);
  if (!doc) {
    *fault = senderFault("ter:WellFormed", error);
    return std::nullopt;
  }
  XmlElement envelope = doc->root();
  if (envelope.is(ns::kSoap11Envelope, "Envelope")) {
    *fault = {"env:VersionMismatch", "", "", "SOAP 1.1 is not served; send SOAP 1.2"};
    return std::nullopt;
  }
  if (!envelope.is(ns::kSoapEnvelope, "Envelope")) {
    *fault = senderFault("ter:Tag", "the document is not a SOAP 1.2 envelope");
    return std::nullopt;
  }
  // SOAP 1.2: an optional Header, then one Body, and nothing else; the
  // Body holds one operation. Anything more is a request read two ways.
  SoapRequest r;
  XmlElement soapBody;
  for (XmlElement e : envelope.elements()) {
    const bool header = e.is(ns::kSoapEnvelope, "Header");
    const bool isBody = e.is(ns::kSoapEnvelope, "Body");
    const char* wrong = soapBody ? "the envelope holds an element after its Body"
                        : !header && !isBody
                            ? "the envelope holds an element other than Header and Body"
                        : header && r.header ? "the envelope has two Headers"
                                             : nullptr;
    if (wrong) {
      *fault = senderFault("ter:Tag", wrong);
      return std::nullopt;
    }
    (header ? r.header : soapBody) = e;
  }
  if (!soapBody) {
    *fault = senderFault("ter:Tag", "the envelope has no Body");
    return std::nullopt;
  }
  const std::vector<XmlElement> operations = soapBody.elements();
  if (operations.empty()) {
    *fault = senderFault("ter:Tag", "the Body names no operation");
    return std::nullopt;
  }
  if (operations.size() > 1) {
    *fault = senderFault("ter:Tag", "the Body holds more than one operation");
    return std::nullopt;
  }
  r.operation = operations[0];
  if (r.header) {
    r.token = readToken(r.header);
    r.messageId = r.header.child(ns::kAddressing, "MessageID").text();
  }
  r.document = std::move(doc);
  return r;
}

std::string xmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8Length(text, i);
      if (n > 0) {
        out.append(text, i, n);
        i += n;
      } else {
        // A Latin-1 byte: its code point in UTF-8.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

std::string soapEnvelope(const std::string& body, const std::string& header) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<env:Envelope";
  const std::pair<const char*, const char*> prefixes[] = {
      {"env", ns::kSoapEnvelope}, {"tt", ns::kSchema},      {"ter", ns::kError},
      {"tds", ns::kDevice},       {"trt", ns::kMedia},      {"tptz", ns::kPtz},
      {"timg", ns::kImaging},     {"wsa", ns::kAddressing}, {"wsd", ns::kDiscovery},
      {"dn", ns::kNetworkWsdl},   {"xs", ns::kXmlSchema},   {"xsi", ns::kXmlSchemaInstance},
  };
  for (const auto& [prefix, uri] : prefixes)
    out += std::string(" xmlns:") + prefix + "=\"" + uri + "\"";
  out += ">";
  if (!header.empty()) out += "<env:Header>" + header + "</env:Header>";
  out += "<env:Body>" + body + "</env:Body></env:Envelope>\n";
  return out;
}

std::string soapFaultEnvelope(const SoapFault& fault) {
  std::string code = "<env:Code><env:Value>" + fault.code + "</env:Value>";
  if (!fault.subcode.empty()) {
    code += "<env:Subcode><env:Value>" + fault.subcode + "</env:Value>";
    if (!fault.subsubcode.empty())
      code += "<env:Subcode><env:Value>" + fault.subsubcode + "</env:Value></env:Subcode>";
    code += "</env:Subcode>";
  }
  code += "</env:Code>";
  return soapEnvelope("<env:Fault>" + code + "<env:Reason><env:Text xml:lang=\"en\">" +
                      xmlEscape(fault.reason) + "</env:Text></env:Reason></env:Fault>");
}

SoapFault actionNotSupported(const std::string& reason) {
  return {"env:Receiver", "ter:ActionNotSupported", "", reason};
}

SoapFault notAuthorized() {
  return {"env:Sender", "ter:NotAuthorized", "", "the sender is not authorized"};
}

SoapFault invalidArgument(const std::string& subsubcode, const std::string& reason) {
  return {"env:Sender", "ter:InvalidArgVal", subsubcode, reason};
}

}  // namespace kxd::onvif
