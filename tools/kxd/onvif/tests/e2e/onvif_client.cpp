// kxd_onvif_client: drives one ONVIF device through libonvif, a third-party
// client library, the way a video management program would: a unicast
// discovery probe, then the device, media and PTZ calls in a fixed order
// (--sequence: a whole session, a press and release of a PTZ control, or
// three calls in one second). One JSON object a line per step; exit 0 when
// every step is ok, 1 when one fails (the SOAP steps stop there, each builds
// on the one before), 2 for usage errors. Every step is bounded: libonvif's
// own reads never time out.
#include <onvif.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "discovery_probe.h"

namespace {

// The preset tokens set and then gone to, in this order: two, so that a
// device that keeps only the last preset fails. libonvif's setPreset sends
// its argument as the PresetToken and reads nothing back, so the client
// names them; numbers, as libonvif's own users pass them.
const std::vector<std::string> kPresetTokens = {"4", "2"};

// How long a PTZ control is held between press and release: an operator's
// short tap, well within the second libonvif's nonce stays the same.
constexpr int kPressMs = 300;

struct Options {
  std::string url;
  std::string sequence = "session";
  int discoveryPort = 0;
  std::string user;
  std::string passwordFile;
  int timeoutSeconds = 10;
};

// What a step read back, and whether it counts as done.
struct Outcome {
  bool ok = false;
  nlohmann::ordered_json read = nlohmann::ordered_json::object();
  std::string error;
};

// The line printed when a step's time runs out, written by the alarm
// handler (which may only call async-signal-safe functions).
char gTimeoutLine[1024];
std::size_t gTimeoutLength = 0;

void onAlarm(int) {
  ssize_t written = ::write(STDOUT_FILENO, gTimeoutLine, gTimeoutLength);
  (void)written;
  ::_exit(1);
}

void armWatchdog(const std::string& step, int seconds) {
  nlohmann::ordered_json line = {{"step", step},
                                 {"ok", false},
                                 {"error", "no answer within " + std::to_string(seconds) + " s"}};
  std::string text = line.dump() + "\n";
  gTimeoutLength = std::min(text.size(), sizeof gTimeoutLine);
  std::memcpy(gTimeoutLine, text.data(), gTimeoutLength);
  ::alarm(static_cast<unsigned>(seconds));
}

void print(const std::string& step, const Outcome& outcome) {
  nlohmann::ordered_json line = {{"step", step}, {"ok", outcome.ok}};
  line.update(outcome.read);
  if (!outcome.error.empty()) line["error"] = outcome.error;
  std::cout << line.dump() << std::endl;
}

// libonvif keeps service addresses as the HTTP request line it will send
// ("POST /onvif/ptz_service HTTP/1.1\r\n"); the path is what it read.
std::string pathOf(const char* requestLine) {
  std::string text = requestLine;
  std::size_t start = text.find(' ');
  if (start == std::string::npos) return "";
  std::size_t end = text.find(' ', start + 1);
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// libonvif seeds its WS-Security nonce with the current second, so two
// calls within one second carry the same nonce, and a device that refuses
// a nonce it has seen refuses the second. A spaced call waits for a second
// after the last call's, so it starts a few milliseconds into a new one.
class NonceSpacing {
 public:
  void beforeCall() {
    while (last_ != 0 && std::time(nullptr) <= last_)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Taken after the call, so it is no earlier than the second it used.
  void afterCall() { last_ = std::time(nullptr); }

 private:
  std::time_t last_ = 0;
};

Outcome discover(int port, int timeoutSeconds) {
  Outcome outcome;
  onvife2e::ProbeResult answer = onvife2e::probe(port, timeoutSeconds * 1000);
  outcome.read["messageId"] = answer.messageId;
  if (!answer.ok) {
    outcome.error = answer.error;
    return outcome;
  }
  // The answer goes where libonvif's own multicast probe puts its answers,
  // so that libonvif reads the XAddrs and the name from it.
  auto session = std::make_unique<OnvifSession>();
  initializeSession(session.get());
  std::memcpy(session->buf[0], answer.reply.data(), answer.reply.size());
  session->buf[0][answer.reply.size()] = '\0';
  session->len[0] = static_cast<int>(answer.reply.size());
  auto found = std::make_unique<OnvifData>();
  prepareOnvifData(0, session.get(), found.get());
  closeSession(session.get());
  outcome.read["xaddrs"] = found->xaddrs;
  outcome.read["name"] = found->camera_name;
  outcome.read["types"] = answer.types;
  outcome.ok = found->xaddrs[0] != '\0';
  if (!outcome.ok) outcome.error = "libonvif read no XAddrs from the ProbeMatches";
  return outcome;
}

// A SOAP step: libonvif's call and what it read into OnvifData. libonvif
// returns 0 even when an answer lacks the element it reads, so a step
// that is about reading something needs it non-empty. A spaced step waits
// out the second of the call before it, so that libonvif's nonce is new;
// an unspaced one goes at once, as libonvif's own users call it. pauseMs
// is a wait before it, as a person's hand makes between press and release.
struct SoapStep {
  std::string name;
  std::function<int(OnvifData*)> call;
  std::function<void(const OnvifData*, Outcome&)> read;
  bool spaced = true;
  int pauseMs = 0;
};

SoapStep timeOffsetStep() {
  return {"getTimeOffset", [](OnvifData* d) { return getTimeOffset(d); },
          [](const OnvifData* d, Outcome& o) {
            o.read["offset"] = static_cast<long long>(d->time_offset);
            o.read["dateTimeType"] = std::string(d->datetimetype ? 1 : 0, d->datetimetype);
            o.read["daylightSavings"] = d->dst;
            o.read["timezone"] = d->timezone;
          }};
}

SoapStep deviceInformationStep() {
  return {"getDeviceInformation", [](OnvifData* d) { return getDeviceInformation(d); },
          [](const OnvifData* d, Outcome& o) {
            o.read["serialNumber"] = d->serial_number;
            if (d->serial_number[0] == '\0') o.error = "no SerialNumber read";
          }};
}

SoapStep capabilitiesStep() {
  return {"getCapabilities", [](OnvifData* d) { return getCapabilities(d); },
          [](const OnvifData* d, Outcome& o) {
            o.read["media"] = pathOf(d->media_service);
            o.read["ptz"] = pathOf(d->ptz_service);
            o.read["imaging"] = pathOf(d->imaging_service);
            o.read["events"] = pathOf(d->event_service);
            if (d->media_service[0] == '\0' || d->ptz_service[0] == '\0')
              o.error = "no Media or PTZ XAddr read";
          }};
}

SoapStep profileTokenStep() {
  return {"getProfileToken", [](OnvifData* d) { return getProfileToken(d, 0); },
          [](const OnvifData* d, Outcome& o) {
            o.read["profileToken"] = d->profileToken;
            if (d->profileToken[0] == '\0') o.error = "no profile token read";
          }};
}

SoapStep continuousMoveStep() {
  return {"continuousMove", [](OnvifData* d) { return continuousMove(0.5f, 0.0f, 0.0f, d); },
          [](const OnvifData*, Outcome& o) {
            o.read["pan"] = 0.5;
            o.read["tilt"] = 0.0;
            o.read["zoom"] = 0.0;
          }};
}

SoapStep moveStopStep() {
  return {"moveStop", [](OnvifData* d) { return moveStop(PAN_TILT_STOP, d); },
          [](const OnvifData*, Outcome& o) { o.read["panTilt"] = true; }};
}

// A whole session, each signed call in a second of its own.
std::vector<SoapStep> sessionSteps() {
  std::vector<SoapStep> steps = {timeOffsetStep(), deviceInformationStep(), capabilitiesStep(),
                                 profileTokenStep()};
  steps.push_back({"getProfile", [](OnvifData* d) { return getProfile(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["videoSourceToken"] = d->videoSourceConfigurationToken;
                     o.read["encoderToken"] = d->videoEncoderConfigurationToken;
                     o.read["width"] = d->width;
                     o.read["height"] = d->height;
                   }});
  steps.push_back(continuousMoveStep());
  steps.push_back(moveStopStep());
  for (const char* verb : {"setPreset", "gotoPreset"}) {
    for (const std::string& token : kPresetTokens) {
      bool set = std::strcmp(verb, "setPreset") == 0;
      steps.push_back({verb,
                       [token, set](OnvifData* d) {
                         std::vector<char> argument(token.begin(), token.end());
                         argument.push_back('\0');
                         return set ? setPreset(argument.data(), d)
                                    : gotoPreset(argument.data(), d);
                       },
                       [token](const OnvifData*, Outcome& o) { o.read["token"] = token; }});
    }
  }
  steps.push_back({"getStreamUri", [](OnvifData* d) { return getStreamUri(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["uri"] = d->stream_uri;
                     if (d->stream_uri[0] == '\0') o.error = "no Uri read";
                   }});
  return steps;
}

// A PTZ control pressed and released: the move, then the stop kPressMs
// later, within the move's second, as libonvif's users send them.
std::vector<SoapStep> pressReleaseSteps() {
  std::vector<SoapStep> steps = {timeOffsetStep(), capabilitiesStep(), profileTokenStep(),
                                 continuousMoveStep(), moveStopStep()};
  steps.back().spaced = false;
  steps.back().pauseMs = kPressMs;
  return steps;
}

// Three different calls in one second, as a program that opens a device
// makes them. The first waits for a second of its own, so the burst
// starts at most a few tens of milliseconds into it.
std::vector<SoapStep> oneSecondSteps() {
  std::vector<SoapStep> steps = {timeOffsetStep(), deviceInformationStep(), capabilitiesStep(),
                                 profileTokenStep()};
  for (std::size_t i = 2; i < steps.size(); ++i) steps[i].spaced = false;
  return steps;
}

// Reads the password file's first line; false with a message on failure.
bool readPassword(const std::string& path, std::string& password, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

// Fills the device's OnvifData as libonvif's discovery would for this
// address; false with a message when a field does not fit libonvif's.
bool prepare(const Options& options, const std::string& password, OnvifData* data,
             std::string& error) {
  clearData(data);
  if (options.url.size() >= sizeof data->xaddrs || options.user.size() >= sizeof data->username ||
      password.size() >= sizeof data->password) {
    error = "the address, user or password is longer than libonvif keeps (" +
            std::to_string(sizeof data->xaddrs - 1) + ", " +
            std::to_string(sizeof data->username - 1) + ", " +
            std::to_string(sizeof data->password - 1) + " bytes)";
    return false;
  }
  std::strcpy(data->xaddrs, options.url.c_str());
  std::strcpy(data->device_service, options.url.c_str());
  extractOnvifService(data->device_service, true);
  std::strcpy(data->username, options.user.c_str());
  std::strcpy(data->password, password.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Drives an ONVIF device through libonvif, one JSON line per step"};
  app.add_option("URL", options.url, "the device service, http://HOST:PORT/onvif/device_service")
      ->required();
  app.add_option("--sequence", options.sequence,
                 "session (every call, each in a second of its own), press-release (a move, "
                 "then its stop 300 ms later) or one-second (three calls in one second)")
      ->check(CLI::IsMember({"session", "press-release", "one-second"}));
  app.add_option("--discovery-port", options.discoveryPort,
                 "the UDP port of the device's WS-Discovery: a unicast probe first")
      ->check(CLI::Range(1, 65535));
  app.add_option("--user", options.user, "the user name for WS-Security");
  app.add_option("--password-file", options.passwordFile, "a file whose first line is the password")
      ->needs(app.get_option("--user"));
  app.get_option("--user")->needs(app.get_option("--password-file"));
  app.add_option("--timeout", options.timeoutSeconds, "seconds each step may take")
      ->check(CLI::Range(1, 300));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Usage errors exit 2, as every tool of ours does; --help exits 0.
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (options.url.rfind("http://", 0) != 0) {
    std::cerr << "kxd_onvif_client: URL '" << options.url << "': expected http://HOST:PORT/PATH\n";
    return 2;
  }
  std::string password;
  std::string error;
  if (!options.passwordFile.empty() && !readPassword(options.passwordFile, password, error)) {
    std::cerr << "kxd_onvif_client: " << error << "\n";
    return 2;
  }
  auto data = std::make_unique<OnvifData>();
  if (!prepare(options, password, data.get(), error)) {
    std::cerr << "kxd_onvif_client: " << error << "\n";
    return 2;
  }
  ::signal(SIGALRM, onAlarm);
  // A device that closes a connection early must not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  bool allOk = true;
  if (options.discoveryPort != 0) {
    // The probe, then libonvif's own GetSystemDateAndTime to the XAddrs found.
    armWatchdog("discovery", 2 * options.timeoutSeconds + 1);
    Outcome found = discover(options.discoveryPort, options.timeoutSeconds);
    ::alarm(0);
    print("discovery", found);
    allOk = found.ok;
  }

  std::vector<SoapStep> steps = options.sequence == "press-release" ? pressReleaseSteps()
                                : options.sequence == "one-second"  ? oneSecondSteps()
                                                                    : sessionSteps();
  const auto started = std::chrono::steady_clock::now();
  NonceSpacing spacing;
  bool authenticated = !options.user.empty();
  for (const SoapStep& step : steps) {
    // GetSystemDateAndTime goes without a security header.
    bool signs = authenticated && step.name != "getTimeOffset";
    if (signs && step.spaced) spacing.beforeCall();
    if (step.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
    std::memset(data->last_error, 0, sizeof data->last_error);
    // When the call was made: the wall clock's second (libonvif's nonce
    // seed) and the milliseconds since the first step.
    const std::time_t second = std::time(nullptr);
    const auto atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    armWatchdog(step.name, options.timeoutSeconds);
    int status = step.call(data.get());
    ::alarm(0);
    spacing.afterCall();
    Outcome outcome;
    step.read(data.get(), outcome);
    outcome.read["second"] = static_cast<long long>(second);
    outcome.read["atMs"] = static_cast<long long>(atMs);
    if (status != 0) {
      // libonvif says "No XML reply" for a refused connection, a closed one,
      // and an answer it could not read alike; the address tells which device.
      std::string said = data->last_error[0] != '\0'
                             ? data->last_error
                             : "libonvif returned " + std::to_string(status);
      outcome.error = said + " (" + options.url + ")";
    }
    outcome.ok = status == 0 && outcome.error.empty();
    print(step.name, outcome);
    if (!outcome.ok) return 1;
  }
  return allOk ? 0 : 1;
}
