// The device service's operations, run from request envelopes and read back
// by namespace: what each answers, the GetCapabilities categories, the
// services with and without their capabilities, the clock, and that texts
// from descriptors and the configuration come out escaped and as UTF-8.
#include <ctime>
#include <optional>
#include <set>

#include "onvif/identity.h"
#include "onvif/service/scopes.h"
#include "service_fixture.h"

namespace kxd::onvif {
namespace {

using testing::Answer;
using testing::at;
using testing::domeTraits;
using testing::expectedCodes;
using testing::faultCodes;
using testing::localDevice;
using testing::multiplexerTraits;
using testing::textAt;

constexpr const char* tds = ns::kDevice;
constexpr const char* tt = ns::kSchema;

Answer device(const std::string& name, const std::string& args = "",
              const DeviceInfo& info = localDevice(), const CameraTraits& traits = domeTraits()) {
  return testing::run(deviceOperations(), ns::kDevice, name, args, info, traits);
}

TEST(DeviceService, EachOperationAnswersWithItsResponse) {
  struct Case {
    const char* operation;
    const char* args;
    std::vector<testing::Step> path;
    std::string expected;
  };
  const std::string base = "http://127.0.0.1:8080";
  const Case cases[] = {
      {"GetDeviceInformation", "", {{tds, "Manufacturer"}}, "pelco-d"},
      {"GetDeviceInformation", "", {{tds, "Model"}}, "Pelco-D"},
      {"GetDeviceInformation", "", {{tds, "FirmwareVersion"}}, firmwareVersion()},
      {"GetDeviceInformation", "", {{tds, "SerialNumber"}}, "0123456789abcdef"},
      {"GetDeviceInformation", "", {{tds, "HardwareId"}}, "pelco-d.kxd"},
      {"GetSystemDateAndTime", "", {{tds, "SystemDateAndTime"}, {tt, "DateTimeType"}}, "Manual"},
      {"GetSystemDateAndTime", "", {{tds, "SystemDateAndTime"}, {tt, "DaylightSavings"}}, "false"},
      {"GetSystemDateAndTime",
       "",
       {{tds, "SystemDateAndTime"}, {tt, "TimeZone"}, {tt, "TZ"}},
       "UTC0"},
      {"GetHostname", "", {{tds, "HostnameInformation"}, {tt, "FromDHCP"}}, "false"},
      {"GetHostname", "", {{tds, "HostnameInformation"}, {tt, "Name"}}, "dome-1"},
      {"GetNetworkInterfaces", "", {{tds, "NetworkInterfaces"}, {tt, "Enabled"}}, "true"},
      {"GetNetworkInterfaces",
       "",
       {{tds, "NetworkInterfaces"}, {tt, "IPv4"}, {tt, "Config"}, {tt, "Manual"}, {tt, "Address"}},
       "127.0.0.1"},
      {"GetNetworkInterfaces",
       "",
       {{tds, "NetworkInterfaces"}, {tt, "IPv4"}, {tt, "Config"}, {tt, "DHCP"}},
       "false"},
      {"GetCapabilities",
       "",
       {{tds, "Capabilities"}, {tt, "Device"}, {tt, "XAddr"}},
       base + "/onvif/device_service"},
      {"GetCapabilities",
       "",
       {{tds, "Capabilities"}, {tt, "Media"}, {tt, "XAddr"}},
       base + "/onvif/media_service"},
      {"GetCapabilities",
       "",
       {{tds, "Capabilities"}, {tt, "PTZ"}, {tt, "XAddr"}},
       base + "/onvif/ptz_service"},
      {"GetCapabilities",
       "",
       {{tds, "Capabilities"}, {tt, "Imaging"}, {tt, "XAddr"}},
       base + "/onvif/imaging_service"},
      {"GetCapabilities",
       "",
       {{tds, "Capabilities"},
        {tt, "Device"},
        {tt, "System"},
        {tt, "SupportedVersions"},
        {tt, "Major"}},
       "2"},
      {"GetServices",
       "<p:IncludeCapability>false</p:IncludeCapability>",
       {{tds, "Service"}, {tds, "XAddr"}},
       base + "/onvif/device_service"},
      {"GetScopes", "", {{tds, "Scopes"}, {tt, "ScopeDef"}}, "Fixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    Answer a = device(c.operation, c.args);
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    EXPECT_TRUE(a.body.is(tds, std::string(c.operation) + "Response"));
    EXPECT_EQ(textAt(a.body, c.path), c.expected);
  }
}

// ONVIF's access class PRE_AUTH (its core document, "Access classes for
// service requests", and the access class of each operation under "Device
// management"); the other three are READ_SYSTEM.
TEST(DeviceService, OnlyThePreAuthOperationsAreOpenBeforeLogin) {
  const std::set<std::string> preAuth = {"GetSystemDateAndTime", "GetCapabilities", "GetServices",
                                         "GetServiceCapabilities", "GetHostname"};
  std::size_t open = 0;
  for (const Operation& op : deviceOperations()) {
    EXPECT_EQ(op.open, preAuth.count(op.name) == 1) << op.name;
    open += op.open;
  }
  EXPECT_EQ(open, preAuth.size());
}

TEST(DeviceService, ClockIsUtcNowWithTimeBeforeDate) {
  const std::time_t before = std::time(nullptr);
  Answer a = device("GetSystemDateAndTime");
  const std::time_t after = std::time(nullptr);
  for (const char* which : {"UTCDateTime", "LocalDateTime"}) {
    SCOPED_TRACE(which);
    XmlElement dateTime = at(a.body, {{tds, "SystemDateAndTime"}, {tt, which}});
    ASSERT_TRUE(dateTime);
    // onvif.xsd's DateTime is a sequence: Time, then Date.
    ASSERT_EQ(dateTime.elements().size(), 2u);
    EXPECT_TRUE(dateTime.elements()[0].is(tt, "Time"));
    EXPECT_TRUE(dateTime.elements()[1].is(tt, "Date"));
    auto field = [&](const char* part, const char* name) {
      return std::stoi(textAt(dateTime, {{tt, part}, {tt, name}}));
    };
    std::tm tm{};
    tm.tm_year = field("Date", "Year") - 1900;
    tm.tm_mon = field("Date", "Month") - 1;
    tm.tm_mday = field("Date", "Day");
    tm.tm_hour = field("Time", "Hour");
    tm.tm_min = field("Time", "Minute");
    tm.tm_sec = field("Time", "Second");
    const std::time_t said = timegm(&tm);
    EXPECT_GE(said, before);
    EXPECT_LE(said, after);
  }
}

TEST(DeviceService, CapabilityCategoriesAreHonoured) {
  struct Case {
    const char* label;
    CameraTraits traits;
    std::vector<const char*> categories;
    std::vector<const char*> present;  // in onvif.xsd's order
    std::vector<const char*> fault;    // code, then ter: subcodes; empty for none
  };
  const Case cases[] = {
      {"none asked: all", domeTraits(), {}, {"Device", "Imaging", "Media", "PTZ"}, {}},
      {"All", domeTraits(), {"All"}, {"Device", "Imaging", "Media", "PTZ"}, {}},
      {"PTZ only", domeTraits(), {"PTZ"}, {"PTZ"}, {}},
      {"asked out of order", domeTraits(), {"Media", "Device"}, {"Device", "Media"}, {}},
      {"Imaging", domeTraits(), {"Imaging"}, {"Imaging"}, {}},
      {"multiplexer, all", multiplexerTraits(), {}, {"Device", "Media"}, {}},
      {"multiplexer, All", multiplexerTraits(), {"All"}, {"Device", "Media"}, {}},
      {"multiplexer, PTZ",
       multiplexerTraits(),
       {"PTZ"},
       {},
       {"Receiver", "ActionNotSupported", "NoSuchService"}},
      {"multiplexer, Imaging",
       multiplexerTraits(),
       {"Imaging"},
       {},
       {"Receiver", "ActionNotSupported", "NoSuchService"}},
      {"multiplexer, Device and PTZ",
       multiplexerTraits(),
       {"Device", "PTZ"},
       {},
       {"Receiver", "ActionNotSupported", "NoSuchService"}},
      {"Events", domeTraits(), {"Events"}, {}, {"Receiver", "ActionNotSupported", "NoSuchService"}},
      {"Analytics",
       domeTraits(),
       {"Analytics"},
       {},
       {"Receiver", "ActionNotSupported", "NoSuchService"}},
      {"not a category", domeTraits(), {"Everything"}, {}, {"Sender", "InvalidArgVal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string args;
    for (const char* category : c.categories)
      args += std::string("<p:Category>") + category + "</p:Category>";
    Answer a = device("GetCapabilities", args, localDevice(), c.traits);
    if (!c.fault.empty()) {
      ASSERT_TRUE(a.body.is(ns::kSoapEnvelope, "Fault"));
      std::vector<std::pair<std::string, std::string>> expected{{ns::kSoapEnvelope, c.fault[0]}};
      for (std::size_t i = 1; i < c.fault.size(); ++i)
        expected.emplace_back(ns::kError, c.fault[i]);
      EXPECT_EQ(faultCodes(a.body), expected);
      continue;
    }
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    std::vector<std::string> present;
    for (const XmlElement& e : at(a.body, {{tds, "Capabilities"}}).elements()) {
      EXPECT_EQ(e.namespaceUri(), tt);
      present.emplace_back(e.localName());
    }
    EXPECT_EQ(present, std::vector<std::string>(c.present.begin(), c.present.end()));
  }
}

TEST(DeviceService, StreamingIsAdvertisedOnlyWithAStreamUri) {
  for (const bool stream : {true, false}) {
    SCOPED_TRACE(stream ? "with a stream" : "without");
    DeviceInfo info = localDevice();
    if (!stream) info.streamUri.clear();
    const std::string expected = stream ? "true" : "false";
    Answer legacy = device("GetCapabilities", "<p:Category>Media</p:Category>", info);
    XmlElement streaming =
        at(legacy.body, {{tds, "Capabilities"}, {tt, "Media"}, {tt, "StreamingCapabilities"}});
    EXPECT_EQ(textAt(streaming, {{tt, "RTP_TCP"}}), expected);
    EXPECT_EQ(textAt(streaming, {{tt, "RTP_RTSP_TCP"}}), expected);
    EXPECT_EQ(textAt(streaming, {{tt, "RTPMulticast"}}), "false");

    Answer services =
        device("GetServices", "<p:IncludeCapability>true</p:IncludeCapability>", info);
    XmlElement media = services.body.children(tds, "Service").at(1);
    ASSERT_EQ(textAt(media, {{tds, "Namespace"}}), ns::kMedia);
    XmlElement caps = at(media, {{tds, "Capabilities"}, {ns::kMedia, "Capabilities"}});
    EXPECT_EQ(at(caps, {{ns::kMedia, "StreamingCapabilities"}}).attribute("RTP_RTSP_TCP"),
              expected);
  }
}

TEST(DeviceService, ServicesHonourIncludeCapability) {
  struct Case {
    const char* label;
    CameraTraits traits;
    const char* include;
    std::vector<const char*> namespaces;
    bool capabilities;
  };
  const Case cases[] = {
      {"dome, with", domeTraits(), "true", {ns::kDevice, ns::kMedia, ns::kPtz, ns::kImaging}, true},
      {"dome, with (1)",
       domeTraits(),
       "1",
       {ns::kDevice, ns::kMedia, ns::kPtz, ns::kImaging},
       true},
      {"dome, without",
       domeTraits(),
       "false",
       {ns::kDevice, ns::kMedia, ns::kPtz, ns::kImaging},
       false},
      {"multiplexer, with", multiplexerTraits(), "true", {ns::kDevice, ns::kMedia}, true},
      {"multiplexer, without", multiplexerTraits(), "0", {ns::kDevice, ns::kMedia}, false},
  };
  const std::pair<const char*, const char*> paths[] = {
      {ns::kDevice, "/onvif/device_service"},
      {ns::kMedia, "/onvif/media_service"},
      {ns::kPtz, "/onvif/ptz_service"},
      {ns::kImaging, "/onvif/imaging_service"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Answer a = device("GetServices",
                      std::string("<p:IncludeCapability>") + c.include + "</p:IncludeCapability>",
                      localDevice(), c.traits);
    ASSERT_FALSE(a.result.fault) << a.result.fault->reason;
    std::vector<XmlElement> services = a.body.children(tds, "Service");
    ASSERT_EQ(services.size(), c.namespaces.size());
    for (std::size_t i = 0; i < services.size(); ++i) {
      const std::string service = textAt(services[i], {{tds, "Namespace"}});
      EXPECT_EQ(service, c.namespaces[i]);
      for (const auto& [uri, path] : paths) {
        if (service == uri) {
          EXPECT_EQ(textAt(services[i], {{tds, "XAddr"}}),
                    std::string("http://127.0.0.1:8080") + path);
        }
      }
      EXPECT_EQ(textAt(services[i], {{tds, "Version"}, {tt, "Major"}}), "2");
      // Its capability element is the service's own Capabilities element.
      XmlElement caps = at(services[i], {{tds, "Capabilities"}});
      EXPECT_EQ(bool(caps), c.capabilities);
      if (caps) {
        EXPECT_TRUE(caps.firstElement().is(service, "Capabilities")) << service;
      }
      // The schema's order: Namespace, XAddr, Capabilities, Version.
      EXPECT_TRUE(services[i].elements().back().is(tds, "Version"));
    }
  }
  Answer bad = device("GetServices", "<p:IncludeCapability>yes</p:IncludeCapability>");
  EXPECT_EQ(faultCodes(bad.body), expectedCodes("Sender", {"InvalidArgVal"}));
}

TEST(DeviceService, ServiceCapabilitiesNameBothAuthenticationSchemes) {
  Answer a = device("GetServiceCapabilities");
  XmlElement caps = at(a.body, {{tds, "Capabilities"}});
  EXPECT_EQ(at(caps, {{tds, "Security"}}).attribute("UsernameToken"), "true");
  EXPECT_EQ(at(caps, {{tds, "Security"}}).attribute("HttpDigest"), "true");
  EXPECT_EQ(at(caps, {{tds, "Security"}}).attribute("TLS1.2"), "false");
  EXPECT_EQ(at(caps, {{tds, "System"}}).attribute("DiscoveryBye"), "true");
  EXPECT_TRUE(at(caps, {{tds, "Network"}}));
}

TEST(DeviceService, ScopesAreTheDeviceScopesEachFixed) {
  const DeviceInfo info = localDevice();
  Answer a = device("GetScopes");
  std::vector<std::string> items;
  for (const XmlElement& scope : a.body.children(tds, "Scopes")) {
    EXPECT_EQ(textAt(scope, {{tt, "ScopeDef"}}), "Fixed");
    items.push_back(textAt(scope, {{tt, "ScopeItem"}}));
  }
  EXPECT_EQ(items, deviceScopes(info, domeTraits()));
}

TEST(DeviceService, DescriptorTextsComeOutEscapedAndAsUtf8) {
  struct Case {
    const char* label;
    std::string model, file;
    std::string manufacturer, modelOut, hardware;
  };
  const Case cases[] = {
      {"Latin-1 model name", "Cam\xE9ra", "pelco-d", "pelco-d", "Cam\xC3\xA9ra", "pelco-d.kxd"},
      {"markup in the name", "A&B <\"1\">", "x&y", "x&y", "A&B <\"1\">", "x&y.kxd"},
      {"file name given with .kxd", "VISCA", "visca.kxd", "visca", "VISCA", "visca.kxd"},
      {"file name with a directory", "VISCA", "/opt/kxd/visca.kxd", "visca", "VISCA", "visca.kxd"},
      {"no file name", "M", "", "unknown", "M", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CameraTraits traits = domeTraits();
    traits.model = c.model;
    traits.descriptorFile = c.file;
    Answer a = device("GetDeviceInformation", "", localDevice(), traits);
    ASSERT_TRUE(a.body);
    EXPECT_EQ(textAt(a.body, {{tds, "Manufacturer"}}), c.manufacturer);
    EXPECT_EQ(textAt(a.body, {{tds, "Model"}}), c.modelOut);
    EXPECT_EQ(textAt(a.body, {{tds, "HardwareId"}}), c.hardware);
  }
}

TEST(DeviceService, HostnameIsTheNameAsAHostLabel) {
  const std::pair<std::string, std::string> cases[] = {
      {"Dome 1", "dome-1"},
      {"  PTZ -- #3 ", "ptz-3"},
      {"Cam\xE9ra <north>", "cam-ra-north"},
      {"", "camera"},
      {"###", "camera"},
      {std::string(70, 'A'), std::string(63, 'a')},
      {std::string(62, 'a') + " b", std::string(62, 'a')},
  };
  for (const auto& [name, label] : cases) {
    SCOPED_TRACE(name);
    DeviceInfo info = localDevice();
    info.name = name;
    Answer a = device("GetHostname", "", info);
    EXPECT_EQ(textAt(a.body, {{tds, "HostnameInformation"}, {tt, "Name"}}), label);
  }
}

TEST(DeviceService, NetworkInterfaceCarriesTheListenAddressAndNoInventedHardware) {
  struct Case {
    const char* listen;
    const char* host;
    const char* family;
    const char* address;
    const char* prefix;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", "IPv4", "127.0.0.1", "8"},
      {"192.168.1.20", "192.168.1.20", "IPv4", "192.168.1.20", "32"},
      {"0.0.0.0", "10.0.0.5", "IPv4", "10.0.0.5", "32"},
      {"::1", "::1", "IPv6", "::1", "128"},
      {"[fe80::1]", "fe80::1", "IPv6", "fe80::1", "128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    DeviceInfo info = localDevice();
    info.listen = c.listen;
    info.host = c.host;
    Answer a = device("GetNetworkInterfaces", "", info);
    XmlElement interface = at(a.body, {{tds, "NetworkInterfaces"}});
    ASSERT_TRUE(interface);
    EXPECT_TRUE(interface.attribute("token"));
    EXPECT_FALSE(at(interface, {{tt, "Info"}})) << "no hardware address is invented";
    XmlElement manual = at(interface, {{tt, c.family}, {tt, "Config"}, {tt, "Manual"}});
    EXPECT_EQ(textAt(manual, {{tt, "Address"}}), c.address);
    EXPECT_EQ(textAt(manual, {{tt, "PrefixLength"}}), c.prefix);
    EXPECT_EQ(textAt(interface, {{tt, c.family}, {tt, "Enabled"}}), "true");
  }
}

}  // namespace
}  // namespace kxd::onvif
