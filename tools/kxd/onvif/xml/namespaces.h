// The namespace URIs of the messages kxd onvif reads and writes, as the
// public documents define them: SOAP 1.2 (W3C, "SOAP Version 1.2 Part 1"),
// WS-Addressing and WS-Discovery (W3C and OASIS, 2004/08 and 2005/04
// drafts that the ONVIF Core document names), WS-Security (OASIS
// "Web Services Security UsernameToken Profile 1.0"), and ONVIF's own
// schemas (onvif.xsd, devicemgmt.wsdl, media.wsdl, ptz.wsdl, imaging.wsdl).
#ifndef KXD_ONVIF_XML_NAMESPACES_H
#define KXD_ONVIF_XML_NAMESPACES_H

namespace kxd::onvif::ns {

constexpr const char* kSoapEnvelope = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kSoap11Envelope = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* kSecurity =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr const char* kSecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

constexpr const char* kSchema = "http://www.onvif.org/ver10/schema";             // tt
constexpr const char* kError = "http://www.onvif.org/ver10/error";               // ter
constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";        // tds
constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";          // trt
constexpr const char* kPtz = "http://www.onvif.org/ver20/ptz/wsdl";              // tptz
constexpr const char* kImaging = "http://www.onvif.org/ver20/imaging/wsdl";      // timg
constexpr const char* kNetworkWsdl = "http://www.onvif.org/ver10/network/wsdl";  // dn
constexpr const char* kXmlSchema = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXmlSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace kxd::onvif::ns

#endif
