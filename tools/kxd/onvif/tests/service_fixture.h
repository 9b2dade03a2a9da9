// Running one operation of a service table the way the dispatcher will: a
// request envelope parsed with parseSoapRequest, the operation found by the
// body element's namespace and name, its answer put in an envelope and read
// back with XmlDocument, so that tests look at elements by namespace.
#ifndef KXD_ONVIF_TESTS_SERVICE_FIXTURE_H
#define KXD_ONVIF_TESTS_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "onvif/service/operation.h"
#include "onvif/xml/document.h"
#include "onvif/xml/namespaces.h"
#include "onvif/xml/soap.h"

namespace kxd::onvif::testing {

// A SOAP 1.2 request whose body is <p:OPERATION xmlns:p=NS>ARGS</p:OPERATION>;
// ARGS may use the prefixes p (the operation's namespace) and tt.
inline std::string requestEnvelope(const char* ns, const std::string& operation,
                                   const std::string& args) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + "<s:Envelope xmlns:s=\"" +
         ns::kSoapEnvelope + "\"><s:Body><p:" + operation + " xmlns:p=\"" + ns + "\" xmlns:tt=\"" +
         ns::kSchema + "\">" + args + "</p:" + operation + "></s:Body></s:Envelope>";
}

// An answer, parsed back: the document, and the body's first element (the
// response, or env:Fault).
struct Answer {
  std::unique_ptr<XmlDocument> document;
  XmlElement body;
  OperationResult result;
};

inline const Operation* findOperation(const std::vector<Operation>& table, const char* ns,
                                      const std::string& name) {
  for (const Operation& op : table)
    if (std::string(op.ns) == ns && name == op.name) return &op;
  return nullptr;
}

inline Answer run(const std::vector<Operation>& table, const char* ns, const std::string& name,
                  const std::string& args, const DeviceInfo& device, const CameraTraits& traits) {
  Answer answer;
  SoapFault fault;
  const std::string envelope = requestEnvelope(ns, name, args);
  std::optional<SoapRequest> request = parseSoapRequest(envelope, &fault);
  EXPECT_TRUE(request) << fault.reason << "\n" << envelope;
  if (!request) return answer;
  const Operation* op = findOperation(table, ns, name);
  EXPECT_NE(op, nullptr) << name << " is not in the table";
  if (!op) return answer;
  answer.result = op->run(OperationContext{*request, device, traits, nullptr});
  const std::string text = answer.result.fault ? soapFaultEnvelope(*answer.result.fault)
                                               : soapEnvelope(answer.result.body);
  std::string error;
  answer.document = XmlDocument::parse(text, &error);
  EXPECT_TRUE(answer.document) << error << "\n" << text;
  if (!answer.document) return answer;
  answer.body = answer.document->root().child(ns::kSoapEnvelope, "Body").firstElement();
  return answer;
}

// A step of a path: a child by namespace URI and local name.
using Step = std::pair<const char*, const char*>;

inline XmlElement at(XmlElement from, const std::vector<Step>& path) {
  for (const Step& step : path) from = from.child(step.first, step.second);
  return from;
}

inline std::string textAt(XmlElement from, const std::vector<Step>& path) {
  XmlElement e = at(from, path);
  return e ? e.text() : "<missing>";
}

// The fault's code, subcode and subsubcode as {namespace, local name}
// each, resolved against the answer's declarations.
inline std::vector<std::pair<std::string, std::string>> faultCodes(XmlElement fault) {
  std::vector<std::pair<std::string, std::string>> out;
  XmlElement code = fault.child(ns::kSoapEnvelope, "Code");
  while (code) {
    XmlElement value = code.child(ns::kSoapEnvelope, "Value");
    out.push_back(value.resolveQName(value.text()));
    code = code.child(ns::kSoapEnvelope, "Subcode");
  }
  return out;
}

// {env namespace, code}, then {ter namespace, subcode}... for expectations.
inline std::vector<std::pair<std::string, std::string>> expectedCodes(
    const char* code, std::initializer_list<const char*> errors) {
  std::vector<std::pair<std::string, std::string>> out{{ns::kSoapEnvelope, code}};
  for (const char* e : errors) out.emplace_back(ns::kError, e);
  return out;
}

// A dome that moves, zooms in its moves, has presets, home, two auxiliary
// outputs and a focus speed; a multiplexer, which does none of it.
inline CameraTraits domeTraits() {
  CameraTraits t;
  t.model = "Pelco-D";
  t.descriptorFile = "pelco-d";
  t.panTilt = true;
  t.zoom = "move";
  t.presetFirst = 1;
  t.presetLast = 64;
  t.home = true;
  t.auxiliaries = {1, 2};
  t.focusMove = true;
  return t;
}

inline CameraTraits multiplexerTraits() {
  CameraTraits t;
  t.model = "Generic video multiplexer";
  t.descriptorFile = "multiplexer";
  return t;
}

inline DeviceInfo localDevice() {
  DeviceInfo d;
  d.name = "Dome 1";
  d.serial = "0123456789abcdef";
  d.endpoint = "urn:uuid:01234567-89ab-4cde-8f01-23456789abcd";
  d.host = "127.0.0.1";
  d.port = 8080;
  d.listen = "127.0.0.1";
  d.streamUri = "rtsp://127.0.0.1:8554/dome";
  d.line = "tcp:127.0.0.1:4000";
  return d;
}

}  // namespace kxd::onvif::testing

#endif
