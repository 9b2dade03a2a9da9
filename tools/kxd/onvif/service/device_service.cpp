// The device service (tds, devicemgmt.wsdl): who the camera is, what it
// serves where, its clock, scopes, host name and network interface. It
// reads the device information and the model's traits only; nothing here
// reaches the camera. Texts from the descriptor (model, file name), the
// configuration (name, addresses) and requests are escaped on the way out.
//
// Decisions the public documents leave open:
// - Manufacturer: descriptors name no maker, so the descriptor file's name
//   without ".kxd" ("pelco-d") stands for it; HardwareId is the file name
//   itself ("pelco-d.kxd").
// - The clock is the host machine's, which kxd onvif never sets: Manual,
//   no daylight saving, time zone UTC0, the local time equal to UTC.
// - Hostname: the camera's name made a host name label (ASCII letters and
//   digits lower-cased, every other run of characters one "-", at most 63),
//   since each camera is its own device; "camera" when nothing is left.
// - Network interface: one, enabled, with the address listened on (the
//   address clients reach when listening on any) as its one manual address,
//   IPv4 or IPv6; no Info element, since it would need a hardware address
//   and none is invented; the prefix is 8 on 127.0.0.0/8, else the host's
//   own (32 or 128), as nothing more is known.
#include <chrono>
#include <ctime>

#include "onvif/identity.h"
#include "onvif/service/device_capabilities.h"
#include "onvif/service/device_markup.h"
#include "onvif/service/operation.h"
#include "onvif/service/scopes.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif {

namespace {

using markup::boolean;
using markup::element;
using markup::text;

std::string number(int value) {
  return std::to_string(value);
}

std::string descriptorStem(const std::string& file) {
  std::string stem = file.substr(file.find_last_of("/\\") + 1);
  const std::string suffix = ".kxd";
  if (stem.size() > suffix.size() &&
      stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
    stem.resize(stem.size() - suffix.size());
  return stem;
}

OperationResult getSystemDateAndTime(const OperationContext&) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  // tt:DateTime holds Time before Date.
  const std::string dateTime = element("tt:Time", element("tt:Hour", number(utc.tm_hour)) +
                                                      element("tt:Minute", number(utc.tm_min)) +
                                                      element("tt:Second", number(utc.tm_sec))) +
                               element("tt:Date", element("tt:Year", number(utc.tm_year + 1900)) +
                                                      element("tt:Month", number(utc.tm_mon + 1)) +
                                                      element("tt:Day", number(utc.tm_mday)));
  const std::string body =
      element("tt:DateTimeType", "Manual") + element("tt:DaylightSavings", "false") +
      element("tt:TimeZone", element("tt:TZ", "UTC0")) + element("tt:UTCDateTime", dateTime) +
      element("tt:LocalDateTime", dateTime);
  return OperationResult::ok(
      element("tds:GetSystemDateAndTimeResponse", element("tds:SystemDateAndTime", body)));
}

OperationResult getDeviceInformation(const OperationContext& c) {
  const std::string stem = descriptorStem(c.traits.descriptorFile);
  const std::string body = text("tds:Manufacturer", stem.empty() ? "unknown" : stem) +
                           text("tds:Model", c.traits.model) +
                           text("tds:FirmwareVersion", firmwareVersion()) +
                           text("tds:SerialNumber", c.device.serial) +
                           text("tds:HardwareId", stem.empty() ? "" : stem + ".kxd");
  return OperationResult::ok(element("tds:GetDeviceInformationResponse", body));
}

// Categories as asked; an unknown name is the sender's error.
OperationResult getCapabilities(const OperationContext& c) {
  std::vector<CapabilityCategory> asked;
  for (const XmlElement& e : c.request.operation.children(ns::kDevice, "Category")) {
    const std::optional<CapabilityCategory> category = capabilityCategory(e.text());
    if (!category)
      return OperationResult::failed(invalidArgument(
          "", "unknown capability category \"" + e.text() +
                  "\"; accepted: All, Analytics, Device, Events, Imaging, Media, PTZ"));
    asked.push_back(*category);
  }
  SoapFault fault;
  const std::optional<std::string> capabilities =
      categoryCapabilities(asked, c.device, c.traits, &fault);
  if (!capabilities) return OperationResult::failed(fault);
  return OperationResult::ok(element("tds:GetCapabilitiesResponse", *capabilities));
}

// xs:boolean's four spellings.
std::optional<bool> parseBoolean(const std::string& value) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

OperationResult getServices(const OperationContext& c) {
  const XmlElement include = c.request.operation.child(ns::kDevice, "IncludeCapability");
  std::optional<bool> withCapabilities = include ? parseBoolean(include.text()) : false;
  if (!withCapabilities)
    return OperationResult::failed(invalidArgument(
        "", "IncludeCapability \"" + include.text() + "\" is not a boolean (true or false)"));
  std::string body;
  for (const DeviceService& s : deviceServices(c.device, c.traits)) {
    std::string service =
        text("tds:Namespace", s.ns) + text("tds:XAddr", c.device.serviceUrl(s.path));
    if (*withCapabilities) service += element("tds:Capabilities", s.capabilities);
    service += element("tds:Version", element("tt:Major", number(kServiceVersionMajor)) +
                                          element("tt:Minor", number(kServiceVersionMinor)));
    body += element("tds:Service", service);
  }
  return OperationResult::ok(element("tds:GetServicesResponse", body));
}

OperationResult getServiceCapabilities(const OperationContext&) {
  return OperationResult::ok(
      element("tds:GetServiceCapabilitiesResponse", deviceServiceCapabilities()));
}

OperationResult getScopes(const OperationContext& c) {
  std::string body;
  for (const std::string& scope : deviceScopes(c.device, c.traits))
    body += element("tds:Scopes", element("tt:ScopeDef", "Fixed") + text("tt:ScopeItem", scope));
  return OperationResult::ok(element("tds:GetScopesResponse", body));
}

// An RFC 1123 host name label.
std::string hostLabel(const std::string& name) {
  constexpr std::size_t kLabelLimit = 63;
  std::string out;
  bool gap = false;
  for (unsigned char ch : name) {
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
    const bool upper = ch >= 'A' && ch <= 'Z';
    if (letter || upper) {
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += static_cast<char>(upper ? ch - 'A' + 'a' : ch);
    } else {
      gap = true;
    }
  }
  if (out.size() > kLabelLimit) out.resize(kLabelLimit);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "camera" : out;
}

OperationResult getHostname(const OperationContext& c) {
  const std::string body =
      element("tt:FromDHCP", "false") + text("tt:Name", hostLabel(c.device.name));
  return OperationResult::ok(
      element("tds:GetHostnameResponse", element("tds:HostnameInformation", body)));
}

bool listensOnAny(const std::string& listen) {
  return listen.empty() || listen == "0.0.0.0" || listen == "::" || listen == "[::]";
}

std::string unbracketed(std::string address) {
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  return address;
}

OperationResult getNetworkInterfaces(const OperationContext& c) {
  const std::string address =
      unbracketed(listensOnAny(c.device.listen) ? c.device.host : c.device.listen);
  std::string ip;
  if (address.find(':') == std::string::npos) {
    const bool loopback = address.rfind("127.", 0) == 0;
    const std::string manual =
        text("tt:Address", address) + element("tt:PrefixLength", loopback ? "8" : "32");
    ip = element("tt:IPv4", element("tt:Enabled", "true") +
                                element("tt:Config", element("tt:Manual", manual) +
                                                         element("tt:DHCP", "false")));
  } else {
    const std::string manual = text("tt:Address", address) + element("tt:PrefixLength", "128");
    ip = element("tt:IPv6", element("tt:Enabled", "true") +
                                element("tt:Config",
                                        element("tt:DHCP", "Off") + element("tt:Manual", manual)));
  }
  const std::string interface = "<tds:NetworkInterfaces token=\"net0\">" +
                                element("tt:Enabled", "true") + ip + "</tds:NetworkInterfaces>";
  return OperationResult::ok(element("tds:GetNetworkInterfacesResponse", interface));
}

}  // namespace

std::vector<Operation> deviceOperations() {
  // open: ONVIF's access class PRE_AUTH, which its core document gives
  // these five (a client reads our clock, services and capabilities before
  // it logs in: its digests need our time, and it learns there which
  // logins we take); the other three are READ_SYSTEM.
  return {
      {ns::kDevice, "GetSystemDateAndTime", getSystemDateAndTime, true},
      {ns::kDevice, "GetDeviceInformation", getDeviceInformation},
      {ns::kDevice, "GetCapabilities", getCapabilities, true},
      {ns::kDevice, "GetServices", getServices, true},
      {ns::kDevice, "GetServiceCapabilities", getServiceCapabilities, true},
      {ns::kDevice, "GetScopes", getScopes},
      {ns::kDevice, "GetHostname", getHostname, true},
      {ns::kDevice, "GetNetworkInterfaces", getNetworkInterfaces},
  };
}

}  // namespace kxd::onvif
