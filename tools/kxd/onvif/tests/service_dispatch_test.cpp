// The services behind the dispatcher, as a client meets them: a SOAP
// request in an HTTP request, the login checked by either scheme, the
// operation run on a camera of a shipped model, and the frames it sent.
// Every refusal (a login that fails, a fault, a hostile document) sends no
// frame.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <utility>

#include "camera_test_support.h"
#include "onvif/security/crypto.h"
#include "onvif/security/digest_facts.h"
#include "onvif/service/dispatcher.h"
#include "onvif/xml/namespaces.h"

namespace kxd::onvif::testing {
namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "correct horse";

std::string createdText(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A wsse:Security header with a PasswordDigest.
std::string tokenHeader(
    const std::string& nonce, const std::string& password = kPassword,
    std::chrono::system_clock::time_point at = std::chrono::system_clock::now()) {
  const std::string created = createdText(at);
  return std::string("<wsse:Security xmlns:wsse=\"") + ns::kSecurity + "\" xmlns:wsu=\"" +
         ns::kSecurityUtility + "\"><wsse:UsernameToken><wsse:Username>" + kUser +
         "</wsse:Username><wsse:Password Type=\"" + kPasswordDigestType + "\">" +
         base64Encode(wsPasswordDigest(nonce, created, password)) + "</wsse:Password><wsse:Nonce>" +
         base64Encode(nonce) + "</wsse:Nonce><wsu:Created>" + created +
         "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

std::string envelope(const char* ns, const std::string& operation, const std::string& args,
                     const std::string& header = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") +
         ns::kSoapEnvelope + "\"><s:Header>" + header + "</s:Header><s:Body><p:" + operation +
         " xmlns:p=\"" + ns + "\" xmlns:tt=\"" + ns::kSchema + "\">" + args + "</p:" + operation +
         "></s:Body></s:Envelope>";
}

// An Authorization answering a WWW-Authenticate challenge, for kPtzPath.
std::string digestAuthorization(const std::string& challenge, const std::string& password,
                                const std::string& nc = "00000001") {
  std::smatch m;
  if (!std::regex_search(challenge, m, std::regex("nonce=\"([^\"]+)\""))) {
    ADD_FAILURE() << "no nonce in " << challenge;
    return "";
  }
  const std::string nonce = m[1];
  const std::string response =
      httpDigestResponse(DigestAlgorithm::Md5, kUser, "test camera", password, "POST", kPtzPath,
                         nonce, nc, "c0ffee", "auth");
  return std::string("Digest username=\"") + kUser + "\", realm=\"test camera\", nonce=\"" + nonce +
         "\", uri=\"" + kPtzPath + "\", qop=auth, nc=" + nc + ", cnonce=\"c0ffee\", response=\"" +
         response + "\"";
}

const std::string kProfile = "<p:ProfileToken>profile_1</p:ProfileToken>";
const std::string kMoveRight =
    kProfile + "<p:Velocity><tt:PanTilt x=\"0.5\" y=\"0\"/></p:Velocity>";

// A camera of a shipped model behind a dispatcher, with or without a login.
class Device {
 public:
  explicit Device(const std::string& model, bool login = false) {
    camera_ = openCamera(model, frames);
    info_.name = model;
    info_.host = "127.0.0.1";
    info_.port = 8080;
    if (login) {
      AuthenticatorOptions options;
      options.realm = "test camera";
      authenticator_ =
          std::make_unique<Authenticator>(Credentials{kUser, Password(kPassword)}, options);
    }
    dispatcher_ =
        std::make_unique<Dispatcher>(info_, camera_->traits(), camera_.get(), authenticator_.get(),
                                     [this](const RequestRecord& r) { records.push_back(r); });
  }

  http::Response post(const std::string& path, const std::string& body,
                      const std::string& authorization = "",
                      const std::string& peer = "127.0.0.1") {
    http::Request request;
    request.method = "POST";
    request.target = path;
    request.path = path;
    request.body = body;
    request.peer = peer;
    if (!authorization.empty()) request.headers.add("Authorization", authorization);
    return handle(request);
  }
  http::Response handle(const http::Request& request) {
    http::Response response;
    dispatcher_->handle(request, response);
    return response;
  }
  http::Response call(const char* ns, const std::string& operation, const std::string& args,
                      const std::string& header = "", const std::string& peer = "127.0.0.1") {
    return post(pathOf(ns), envelope(ns, operation, args, header), "", peer);
  }
  static const char* pathOf(const char* ns) {
    return std::string(ns) == ns::kPtz       ? kPtzPath
           : std::string(ns) == ns::kImaging ? kImagingPath
           : std::string(ns) == ns::kMedia   ? kMediaPath
                                             : kDevicePath;
  }

  FrameLog frames;  // before the camera, which sends into it
  std::vector<RequestRecord> records;

 private:
  std::unique_ptr<Camera> camera_;
  DeviceInfo info_;
  std::unique_ptr<Authenticator> authenticator_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// The fault's innermost code, read back by namespace.
std::string faultCode(const http::Response& r) {
  std::string error;
  std::unique_ptr<XmlDocument> doc = XmlDocument::parse(r.body, &error);
  if (!doc) return "unparsable: " + error;
  XmlElement code = doc->root()
                        .child(ns::kSoapEnvelope, "Body")
                        .child(ns::kSoapEnvelope, "Fault")
                        .child(ns::kSoapEnvelope, "Code");
  std::string last;
  for (XmlElement e = code; e; e = e.child(ns::kSoapEnvelope, "Subcode"))
    last = e.child(ns::kSoapEnvelope, "Value").text();
  return last;
}

TEST(Dispatch, UsernameTokenLogin) {
  Device device("Pelco-D", true);
  const auto now = std::chrono::system_clock::now();
  const char* const here = "127.0.0.1";
  struct Case {
    const char* label;
    std::string header;
    const char* peer;
    int status;
    bool moves;
  } cases[] = {
      {"right digest", tokenHeader("nonce-0001", kPassword, now), here, 200, true},
      // A client whose nonce is the time in seconds sends it with every
      // request of that second.
      {"the same token again at once", tokenHeader("nonce-0001", kPassword, now), here, 200, true},
      {"the same token from another address", tokenHeader("nonce-0001", kPassword, now),
       "192.0.2.5", 400, false},
      {"the same nonce under another Created",
       tokenHeader("nonce-0001", kPassword, now - std::chrono::minutes(1)), here, 400, false},
      {"wrong password", tokenHeader("nonce-0002", "wrong", now), here, 400, false},
      {"Created 10 minutes ago",
       tokenHeader("nonce-0003", kPassword, now - std::chrono::minutes(10)), here, 400, false},
      {"Created 10 minutes ahead",
       tokenHeader("nonce-0004", kPassword, now + std::chrono::minutes(10)), here, 400, false},
      {"another right digest", tokenHeader("nonce-0005", kPassword, now), here, 200, true},
      {"nothing offered", "", here, 401, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    http::Response r = device.call(ns::kPtz, "ContinuousMove", kMoveRight, c.header, c.peer);
    EXPECT_EQ(r.status, c.status) << r.body;
    const std::vector<std::string> sent = device.frames.take();
    if (c.moves) {
      EXPECT_EQ(sent, std::vector<std::string>{"FF 01 00 02 1F 00 22"});
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(faultCode(r), "ter:NotAuthorized");
      EXPECT_EQ(r.headers.has("WWW-Authenticate"), c.status == 401);
      EXPECT_EQ(r.body.find(kPassword), std::string::npos);
    }
  }
}

// HTTP Digest: the challenge's nonce, a response made from it, the same
// count refused the second time (but for a Stop, below).
TEST(Dispatch, HttpDigestLogin) {
  Device device("Pelco-D", true);
  http::Response challenge =
      device.post(kPtzPath, envelope(ns::kPtz, "ContinuousMove", kMoveRight));
  ASSERT_EQ(challenge.status, 401);
  const std::string www = challenge.headers.get("WWW-Authenticate");
  auto authorization = [&](const std::string& password, const std::string& nc) {
    return digestAuthorization(www, password, nc);
  };
  const std::string body = envelope(ns::kPtz, "ContinuousMove", kMoveRight);
  EXPECT_EQ(device.post(kPtzPath, body, authorization(kPassword, "00000001")).status, 200);
  EXPECT_EQ(device.frames.take().size(), 1u) << "the move frame";
  EXPECT_EQ(device.post(kPtzPath, body, authorization(kPassword, "00000001")).status, 401)
      << "the same count again";
  EXPECT_EQ(device.post(kPtzPath, body, authorization("wrong", "00000002")).status, 401);
  EXPECT_EQ(device.post(kPtzPath, body, authorization(kPassword, "00000003")).status, 200);
  EXPECT_EQ(device.frames.take().size(), 1u);
}

// The access class PRE_AUTH: what a client reads before it logs in (our
// clock, the services, their capabilities, the host name) answers without
// a login; every other operation of every service needs one.
TEST(Dispatch, OnlyThePreAuthOperationsAnswerWithoutALogin) {
  const std::set<std::pair<std::string, std::string>> open = {
      {ns::kDevice, "GetSystemDateAndTime"}, {ns::kDevice, "GetCapabilities"},
      {ns::kDevice, "GetServices"},          {ns::kDevice, "GetServiceCapabilities"},
      {ns::kDevice, "GetHostname"},          {ns::kMedia, "GetServiceCapabilities"},
      {ns::kPtz, "GetServiceCapabilities"},  {ns::kImaging, "GetServiceCapabilities"},
  };
  std::size_t opened = 0;
  for (auto table : {deviceOperations, mediaOperations, ptzOperations, imagingOperations}) {
    for (const Operation& o : table()) {
      SCOPED_TRACE(std::string(o.ns) + " " + o.name);
      Device device("Pelco-D", true);
      const http::Response r = device.call(o.ns, o.name, "");
      if (open.count({o.ns, o.name}) != 0) {
        ++opened;
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_FALSE(r.headers.has("WWW-Authenticate"));
      } else {
        EXPECT_EQ(r.status, 401) << r.body;
        EXPECT_EQ(faultCode(r), "ter:NotAuthorized");
        EXPECT_TRUE(r.headers.has("WWW-Authenticate"));
      }
      EXPECT_TRUE(device.frames.take().empty());
    }
  }
  EXPECT_EQ(opened, open.size()) << "each open operation is served";
}

// With a user, the login comes before anything the body could earn: a
// request offering no credentials gets the challenge whatever it holds (an
// HTTP Digest client's first request has an empty body), and no log line
// (it is a client asking how to log in); credentials are checked before a
// body that cannot be read or an operation nobody serves earns its fault.
TEST(Dispatch, TheLoginComesBeforeTheBody) {
  enum class Offer { Nothing, RightDigest, WrongDigest, RightToken, WrongToken };
  const std::string unknown = envelope("urn:example:other", "Frobnicate", "");
  struct Case {
    const char* label;
    std::string body;  // with a token offered, an operation nobody serves
    Offer offer;
    int status;
    const char* code;
    bool logged;
  } cases[] = {
      {"an empty body", "", Offer::Nothing, 401, "ter:NotAuthorized", false},
      {"a body that is not XML", "hello", Offer::Nothing, 401, "ter:NotAuthorized", false},
      {"XML that is no envelope", "<a/>", Offer::Nothing, 401, "ter:NotAuthorized", false},
      {"an operation nobody serves", unknown, Offer::Nothing, 401, "ter:NotAuthorized", false},
      {"an empty body, right digest", "", Offer::RightDigest, 400, "ter:WellFormed", true},
      {"an operation nobody serves, right digest", unknown, Offer::RightDigest, 500,
       "ter:ActionNotSupported", true},
      {"an operation nobody serves, right token", "", Offer::RightToken, 500,
       "ter:ActionNotSupported", true},
      {"an empty body, wrong digest", "", Offer::WrongDigest, 401, "ter:NotAuthorized", true},
      {"an operation nobody serves, wrong token", "", Offer::WrongToken, 400, "ter:NotAuthorized",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Device device("Pelco-D", true);
    std::string body = c.body;
    std::string authorization;
    if (c.offer == Offer::RightToken || c.offer == Offer::WrongToken) {
      body = envelope(
          "urn:example:other", "Frobnicate", "",
          tokenHeader("nonce-before-body", c.offer == Offer::RightToken ? kPassword : "wrong"));
    }
    if (c.offer == Offer::RightDigest || c.offer == Offer::WrongDigest) {
      const http::Response challenge = device.post(kPtzPath, "");
      authorization = digestAuthorization(challenge.headers.get("WWW-Authenticate"),
                                          c.offer == Offer::RightDigest ? kPassword : "wrong");
    }
    const http::Response r = device.post(kPtzPath, body, authorization);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(faultCode(r), c.code);
    EXPECT_EQ(r.headers.has("WWW-Authenticate"), c.status == 401);
    EXPECT_EQ(device.records.size(), c.logged ? 1u : 0u);
    if (c.logged && !device.records.empty()) {
      EXPECT_EQ(device.records[0].result.rfind(c.code, 0), 0u) << device.records[0].result;
    }
    EXPECT_TRUE(device.frames.take().empty());
  }
}

// A Stop with the right password is carried out though its nonce was used
// before: a client that cannot stop leaves the camera moving. Nothing else
// passes so, and a wrong password stops nothing.
TEST(Dispatch, AStopWithTheRightPasswordIsAlwaysCarriedOut) {
  enum class Scheme { Token, Digest };
  struct Case {
    const char* label;
    const char* operation;
    Scheme scheme;
    const char* password;
    bool spent;  // the same credentials already used once
    int status;
    bool sends;
  } cases[] = {
      {"Stop, its token used before", "Stop", Scheme::Token, kPassword, true, 200, true},
      {"ContinuousMove, its token used before", "ContinuousMove", Scheme::Token, kPassword, true,
       400, false},
      {"Stop, wrong password", "Stop", Scheme::Token, "wrong", false, 400, false},
      {"Stop, its digest count used before", "Stop", Scheme::Digest, kPassword, true, 200, true},
      {"ContinuousMove, its digest count used before", "ContinuousMove", Scheme::Digest, kPassword,
       true, 401, false},
      {"Stop, wrong password by HTTP Digest", "Stop", Scheme::Digest, "wrong", false, 401, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Device device("Pelco-D", true);
    const std::string args = std::string(c.operation) == "Stop" ? kProfile : kMoveRight;
    http::Response r;
    if (c.scheme == Scheme::Token) {
      const std::string header = tokenHeader("nonce-stop", c.password);
      // First used from elsewhere: from here it is a replay.
      if (c.spent) {
        const std::string first = envelope(ns::kDevice, "GetDeviceInformation", "", header);
        EXPECT_EQ(device.post(kPtzPath, first, "", "192.0.2.5").status, 200);
      }
      r = device.post(kPtzPath, envelope(ns::kPtz, c.operation, args, header));
    } else {
      const std::string authorization = digestAuthorization(
          device.post(kPtzPath, "").headers.get("WWW-Authenticate"), c.password);
      if (c.spent) {
        const std::string first = envelope(ns::kDevice, "GetDeviceInformation", "");
        EXPECT_EQ(device.post(kPtzPath, first, authorization).status, 200);
      }
      r = device.post(kPtzPath, envelope(ns::kPtz, c.operation, args), authorization);
    }
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(device.frames.take().size(), c.sends ? 1u : 0u);
    ASSERT_FALSE(device.records.empty());
    const std::string& result = device.records.back().result;
    if (c.status == 200) {
      EXPECT_EQ(result.rfind("ok; ", 0), 0u) << result;
      EXPECT_NE(result.find("a Stop is always carried out"), std::string::npos) << result;
    } else {
      EXPECT_EQ(result.rfind("ter:NotAuthorized", 0), 0u) << result;
    }
  }
}

// Each operation on a model that has it: the call it makes and the frames.
TEST(Dispatch, OperationsDriveTheCamera) {
  struct Case {
    const char* model;
    const char* ns;
    const char* operation;
    std::string args;
    std::string driver;  // what the log says the camera was asked
    std::size_t frames;
  } cases[] = {
      {"Pelco-D", ns::kPtz, "ContinuousMove", kMoveRight, "kxdll_movePtz(50, 0, 0)", 1},
      {"Pelco-D", ns::kPtz, "ContinuousMove",
       kProfile + "<p:Velocity><tt:PanTilt x=\"-2\" y=\"0.004\"/><tt:Zoom x=\"1\"/></p:Velocity>",
       "kxdll_movePtz(-100, 0, 100)", 1},
      {"VISCA", ns::kPtz, "ContinuousMove",
       kProfile + "<p:Velocity><tt:Zoom x=\"0.5\"/></p:Velocity>", "kxdll_execute(21, 50)", 1},
      {"Pelco-D", ns::kPtz, "Stop", kProfile, "kxdll_movePtz(0, 0, 0)", 1},
      {"Pelco-D", ns::kPtz, "SetPreset", kProfile + "<p:PresetName>Door</p:PresetName>",
       "kxdll_execute(103, 1)", 1},
      {"Pelco-D", ns::kPtz, "SetPreset", kProfile + "<p:PresetToken>7</p:PresetToken>",
       "kxdll_execute(103, 7)", 1},
      {"VISCA", ns::kPtz, "GotoHomePosition", kProfile, "kxdll_execute(37, 0)", 1},
      {"Pelco-D", ns::kPtz, "SendAuxiliaryCommand",
       kProfile + "<p:AuxiliaryData>tt:Aux2|on</p:AuxiliaryData>", "kxdll_execute(66, 2)", 1},
      {"Pelco-D", ns::kImaging, "Move",
       "<p:VideoSourceToken>video_source_1</p:VideoSourceToken><p:Focus><tt:Continuous>"
       "<tt:Speed>-0.25</tt:Speed></tt:Continuous></p:Focus>",
       "kxdll_execute(19, -25)", 1},
      {"VISCA", ns::kImaging, "SetImagingSettings",
       "<p:VideoSourceToken>video_source_1</p:VideoSourceToken><p:ImagingSettings><tt:Focus>"
       "<tt:AutoFocusMode>AUTO</tt:AutoFocusMode></tt:Focus></p:ImagingSettings>",
       "kxdll_execute(33, 0)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.operation + " " + c.args);
    Device device(c.model);
    http::Response r = device.call(c.ns, c.operation, c.args);
    EXPECT_EQ(r.status, 200) << r.body;
    ASSERT_EQ(device.records.size(), 1u);
    EXPECT_EQ(device.records[0].driver, c.driver);
    EXPECT_EQ(device.records[0].result, "ok");
    EXPECT_EQ(device.frames.take().size(), c.frames);
  }
}

// Presets through the services: stored, listed with their names, recalled,
// removed; a removed one is gone.
TEST(Dispatch, PresetsRoundTrip) {
  Device device("VISCA");
  http::Response set =
      device.call(ns::kPtz, "SetPreset", kProfile + "<p:PresetName>Gate &amp; yard</p:PresetName>");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_NE(set.body.find("<tptz:PresetToken>1</tptz:PresetToken>"), std::string::npos);
  http::Response list = device.call(ns::kPtz, "GetPresets", kProfile);
  EXPECT_NE(list.body.find("<tptz:Preset token=\"1\"><tt:Name>Gate &amp; yard</tt:Name>"),
            std::string::npos)
      << list.body;
  EXPECT_EQ(
      device.call(ns::kPtz, "GotoPreset", kProfile + "<p:PresetToken>1</p:PresetToken>").status,
      200);
  EXPECT_EQ(
      device.call(ns::kPtz, "RemovePreset", kProfile + "<p:PresetToken>1</p:PresetToken>").status,
      200);
  http::Response gone =
      device.call(ns::kPtz, "GotoPreset", kProfile + "<p:PresetToken>1</p:PresetToken>");
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(faultCode(gone), "ter:NoToken");
  EXPECT_EQ(device.frames.take(),
            (std::vector<std::string>{"81 01 04 3F 01 00 FF", "81 01 04 3F 02 00 FF",
                                      "81 01 04 3F 00 00 FF"}));
}

// Faults: each named as the standard names it, none sends a frame.
TEST(Dispatch, FaultsSendNothing) {
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
      envelope(ns::kPtz, "ContinuousMove", kMoveRight).substr(38);
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
      envelope(ns::kPtz, "ContinuousMove", kMoveRight + "<p:x>&x;</p:x>").substr(38);
  std::string twoBodies = envelope(ns::kPtz, "Stop", kProfile);
  twoBodies.insert(twoBodies.rfind("</s:Envelope>"),
                   std::string("<s:Body><p:ContinuousMove xmlns:p=\"") + ns::kPtz +
                       "\" xmlns:tt=\"" + ns::kSchema + "\">" + kMoveRight +
                       "</p:ContinuousMove></s:Body>");
  std::string huge = envelope(ns::kPtz, "ContinuousMove",
                              kMoveRight + "<p:Pad>" + std::string(60000, 'x') + "</p:Pad>");
  struct Case {
    const char* label;
    const char* model;
    std::string body;
    int status;
    const char* code;
  } cases[] = {
      {"an operation nobody serves", "Pelco-D", envelope("urn:example:other", "Frobnicate", ""),
       500, "ter:ActionNotSupported"},
      {"AbsoluteMove", "Pelco-D",
       envelope(ns::kPtz, "AbsoluteMove",
                kProfile + "<p:Position><tt:PanTilt x=\"0\" y=\"0\"/></p:Position>"),
       500, "ter:ActionNotSupported"},
      {"RelativeMove", "Pelco-D", envelope(ns::kPtz, "RelativeMove", kProfile), 500,
       "ter:ActionNotSupported"},
      {"ContinuousMove in the media namespace", "Pelco-D",
       envelope(ns::kMedia, "ContinuousMove", kMoveRight), 500, "ter:ActionNotSupported"},
      {"a wrong profile", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove",
                "<p:ProfileToken>other</p:ProfileToken><p:Velocity><tt:PanTilt x=\"1\" y=\"0\"/>"
                "</p:Velocity>"),
       400, "ter:NoProfile"},
      {"a velocity that is no number", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove",
                kProfile + "<p:Velocity><tt:PanTilt x=\"NaN\" y=\"0\"/></p:Velocity>"),
       400, "ter:InvalidVelocity"},
      {"a timeout that is no duration", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove", kMoveRight + "<p:Timeout>10 seconds</p:Timeout>"), 400,
       "ter:TimeoutNotSupported"},
      // strtod reads these; an xs:float is none of them.
      {"a hex float velocity", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove",
                kProfile + "<p:Velocity><tt:PanTilt x=\"0x1p-1\" y=\"0\"/></p:Velocity>"),
       400, "ter:InvalidVelocity"},
      {"a velocity after a blank", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove",
                kProfile + "<p:Velocity><tt:PanTilt x=\"0.5\" y=\" 0\"/></p:Velocity>"),
       400, "ter:InvalidVelocity"},
      {"an infinite zoom velocity", "VISCA",
       envelope(ns::kPtz, "ContinuousMove",
                kProfile + "<p:Velocity><tt:Zoom x=\"1e999\"/></p:Velocity>"),
       400, "ter:InvalidVelocity"},
      {"a hex float focus speed", "Pelco-D",
       envelope(ns::kImaging, "Move",
                "<p:VideoSourceToken>video_source_1</p:VideoSourceToken><p:Focus><tt:Continuous>"
                "<tt:Speed>0x1p-2</tt:Speed></tt:Continuous></p:Focus>"),
       400, "ter:SettingsInvalid"},
      // A duration that is not zero but rounds to less than a millisecond
      // is still under the shortest Timeout, not "none given".
      {"a Timeout of a tenth of a millisecond", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove", kMoveRight + "<p:Timeout>PT0.0001S</p:Timeout>"), 400,
       "ter:TimeoutNotSupported"},
      {"a Timeout with nothing after T", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove", kMoveRight + "<p:Timeout>P1DT</p:Timeout>"), 400,
       "ter:TimeoutNotSupported"},
      {"a Timeout with a unit twice", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove", kMoveRight + "<p:Timeout>PT1H1H</p:Timeout>"), 400,
       "ter:TimeoutNotSupported"},
      // pugixml turns &#0; into a NUL that ends the text: "profile_1".
      {"a profile cut short by a NUL", "Pelco-D",
       envelope(ns::kPtz, "ContinuousMove",
                "<p:ProfileToken>profile_1&#0;evil</p:ProfileToken><p:Velocity><tt:PanTilt "
                "x=\"1\" y=\"0\"/></p:Velocity>"),
       400, "ter:WellFormed"},
      {"a preset name cut short by a NUL", "VISCA",
       envelope(ns::kPtz, "SetPreset",
                kProfile + "<p:PresetName>good&#0;\x01hidden</p:PresetName>"),
       400, "ter:WellFormed"},
      {"a preset name with a C1 control", "VISCA",
       envelope(ns::kPtz, "SetPreset", kProfile + "<p:PresetName>good&#x9B;2J</p:PresetName>"), 400,
       "ter:WellFormed"},
      {"an auxiliary command with a control", "Pelco-D",
       envelope(ns::kPtz, "SendAuxiliaryCommand",
                kProfile + "<p:AuxiliaryData>tt:Aux2|on&#x1B;</p:AuxiliaryData>"),
       400, "ter:WellFormed"},
      {"a move in a second Body", "Pelco-D", twoBodies, 400, "ter:Tag"},
      {"home on a model without it", "Pelco-D", envelope(ns::kPtz, "GotoHomePosition", kProfile),
       500, "ter:ActionNotSupported"},
      {"SetHomePosition", "VISCA", envelope(ns::kPtz, "SetHomePosition", kProfile), 500,
       "ter:CannotOverwriteHome"},
      {"an auxiliary the model lacks", "VISCA",
       envelope(ns::kPtz, "SendAuxiliaryCommand",
                kProfile + "<p:AuxiliaryData>tt:Wiper|On</p:AuxiliaryData>"),
       500, "ter:ActionNotSupported"},
      {"a move on the multiplexer", "Generic video multiplexer",
       envelope(ns::kPtz, "ContinuousMove", kMoveRight), 500, "ter:ActionNotSupported"},
      {"malformed XML", "Pelco-D", "<s:Envelope xmlns:s=\"x\"><s:Body>", 400, "ter:WellFormed"},
      {"an entity bomb", "Pelco-D", bomb, 400, "ter:WellFormed"},
      {"an external entity", "Pelco-D", external, 400, "ter:WellFormed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Device device(c.model);
    http::Response r = device.post(kPtzPath, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(faultCode(r), c.code);
    EXPECT_TRUE(device.frames.take().empty());
    ASSERT_EQ(device.records.size(), 1u);
    EXPECT_NE(device.records[0].result, "ok");
  }
  // Unknown elements beside the arguments are skipped: the move is made.
  Device device("Pelco-D");
  EXPECT_EQ(device.post(kPtzPath, huge).status, 200);
  EXPECT_EQ(device.frames.take().size(), 1u);
}

// A user name cut short by &#0; is not the user: the document is refused
// before any login is tried, and a client that sent nothing else readable
// hears the HTTP Digest challenge.
TEST(Dispatch, AUserNameCutShortIsNoLogin) {
  Device device("Pelco-D", true);
  const std::string right = tokenHeader("nonce-0001");
  const std::string user = std::string("<wsse:Username>") + kUser + "</wsse:Username>";
  std::string cut = right;
  cut.replace(cut.find(user), user.size(),
              std::string("<wsse:Username>") + kUser + "&#0;x</wsse:Username>");
  http::Response r = device.call(ns::kPtz, "ContinuousMove", kMoveRight, cut);
  EXPECT_EQ(r.status, 401) << r.body;
  EXPECT_EQ(faultCode(r), "ter:NotAuthorized");
  EXPECT_TRUE(device.frames.take().empty());
  // The same token, whole, logs in.
  EXPECT_EQ(device.call(ns::kPtz, "ContinuousMove", kMoveRight, right).status, 200);
}

// An operation nobody serves, whatever its name: its fault has a body, and
// its record names it in printable ASCII, cut to a bounded length, so that
// the log can write it as text or JSON without raw bytes or 60,000 of them.
TEST(Dispatch, AnyOperationNameIsAnsweredAndLoggedInBounds) {
  const std::string longName = "Frobnicate" + std::string(60000 - 10, 'x');
  struct Case {
    const char* label;
    std::string name;
    std::string shown;  // what the record starts with
  } cases[] = {
      {"not UTF-8", "Frob\xFF\xC3\x9B", "Frob\\xFF\\xC3\\x9B"},
      {"UTF-8", "Cam\xC3\xA9ra", "Cam\\xC3\\xA9ra"},
      {"60,000 bytes", longName, longName.substr(0, kShownOperationName) + "...(60000 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Device device("Pelco-D");
    http::Response r = device.post(kPtzPath, envelope("urn:example:other", c.name, ""));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(faultCode(r), "ter:ActionNotSupported");
    ASSERT_EQ(device.records.size(), 1u);
    const RequestRecord& record = device.records[0];
    EXPECT_EQ(record.operation, c.shown);
    EXPECT_EQ(
        record.result.rfind("ter:ActionNotSupported: " + c.shown + " in urn:example:other", 0), 0u)
        << record.result;
    for (const std::string* field : {&record.operation, &record.result}) {
      EXPECT_LE(field->size(), 4 * kShownOperationName + 128);
      for (char ch : *field) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << *field;
    }
    EXPECT_LE(r.body.size(), 4096u);
  }
}

// The log writes any record, in both forms: a line of valid UTF-8 with no
// control character, or a JSON object that parses, whatever bytes the
// record holds.
TEST(Dispatch, EveryRecordMakesALogLine) {
  const RequestRecord records[] = {
      {"2027-01-04T22:00:00Z", "Cam\xE9ra", "127.0.0.1", "Frob\xFF\xFE", "", "ok"},
      {"2027-01-04T22:00:00Z", "Pelco-D", "127.0.0.1", "a\x1B[2J\xC2\x9B", "x\xFF",
       "ter:Tag: \x07\xFF"},
  };
  for (const RequestRecord& r : records) {
    SCOPED_TRACE(r.operation);
    const std::string text = requestLogLine(r, false);
    EXPECT_EQ(text.find('\x7F'), std::string::npos) << text;
    // The strict XML reader refuses text that is not UTF-8 or holds a C0
    // or C1 control character.
    std::string error;
    EXPECT_TRUE(XmlDocument::parse("<a>" + text + "</a>", &error)) << error << ": " << text;
    EXPECT_EQ(text.find('\t'), std::string::npos) << text;
    std::string json;
    ASSERT_NO_THROW(json = requestLogLine(r, true));
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(json)) << json;
    EXPECT_EQ(parsed["time"], r.time);
    EXPECT_EQ(parsed["client"], r.client);
    EXPECT_FALSE(parsed["operation"].get<std::string>().empty());
  }
  EXPECT_EQ(nlohmann::json::parse(requestLogLine(records[0], true))["camera"], "Cam\xC3\xA9ra");
}

TEST(Dispatch, OnlyServicePathsAndPost) {
  Device device("Pelco-D");
  EXPECT_EQ(device.post("/onvif/other_service", envelope(ns::kPtz, "Stop", kProfile)).status, 404);
  http::Request get;
  get.method = "GET";
  get.target = get.path = kPtzPath;
  get.body = envelope(ns::kPtz, "Stop", kProfile);
  EXPECT_EQ(device.handle(get).status, 405);
  EXPECT_TRUE(device.frames.take().empty());
}

}  // namespace
}  // namespace kxd::onvif::testing
