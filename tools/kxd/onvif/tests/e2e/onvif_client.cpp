// kxd_onvif_client: drives one ONVIF device through libonvif, a third-party
// client library, the way a video management program would: a unicast
// discovery probe, then the device, media and PTZ calls in a fixed order.
// One JSON object a line per step; exit 0 when every step is ok, 1 when one
// fails (the SOAP steps stop there, each builds on the one before), 2 for
// usage errors. Every step is bounded: libonvif's own reads never time out.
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

struct Options {
  std::string url;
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
// calls within one second carry the same nonce and Created, and a device
// that refuses a nonce it has seen refuses the second. Each authenticated
// call waits for a second after the last one's.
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
// that is about reading something needs it non-empty.
struct SoapStep {
  std::string name;
  std::function<int(OnvifData*)> call;
  std::function<void(const OnvifData*, Outcome&)> read;
};

std::vector<SoapStep> soapSteps() {
  std::vector<SoapStep> steps;
  steps.push_back({"getTimeOffset", [](OnvifData* d) { return getTimeOffset(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["offset"] = static_cast<long long>(d->time_offset);
                     o.read["dateTimeType"] = std::string(d->datetimetype ? 1 : 0, d->datetimetype);
                     o.read["daylightSavings"] = d->dst;
                     o.read["timezone"] = d->timezone;
                   }});
  steps.push_back({"getDeviceInformation", [](OnvifData* d) { return getDeviceInformation(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["serialNumber"] = d->serial_number;
                     if (d->serial_number[0] == '\0') o.error = "no SerialNumber read";
                   }});
  steps.push_back({"getCapabilities", [](OnvifData* d) { return getCapabilities(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["media"] = pathOf(d->media_service);
                     o.read["ptz"] = pathOf(d->ptz_service);
                     o.read["imaging"] = pathOf(d->imaging_service);
                     o.read["events"] = pathOf(d->event_service);
                     if (d->media_service[0] == '\0' || d->ptz_service[0] == '\0')
                       o.error = "no Media or PTZ XAddr read";
                   }});
  steps.push_back({"getProfileToken", [](OnvifData* d) { return getProfileToken(d, 0); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["profileToken"] = d->profileToken;
                     if (d->profileToken[0] == '\0') o.error = "no profile token read";
                   }});
  steps.push_back({"getProfile", [](OnvifData* d) { return getProfile(d); },
                   [](const OnvifData* d, Outcome& o) {
                     o.read["videoSourceToken"] = d->videoSourceConfigurationToken;
                     o.read["encoderToken"] = d->videoEncoderConfigurationToken;
                     o.read["width"] = d->width;
                     o.read["height"] = d->height;
                   }});
  steps.push_back({"continuousMove",
                   [](OnvifData* d) { return continuousMove(0.5f, 0.0f, 0.0f, d); },
                   [](const OnvifData*, Outcome& o) {
                     o.read["pan"] = 0.5;
                     o.read["tilt"] = 0.0;
                     o.read["zoom"] = 0.0;
                   }});
  steps.push_back({"moveStop", [](OnvifData* d) { return moveStop(PAN_TILT_STOP, d); },
                   [](const OnvifData*, Outcome& o) { o.read["panTilt"] = true; }});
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
  app.add_option("--discovery-port", options.discoveryPort,
                 "the UDP port of the device's WS-Discovery")
      ->required()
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
  // The probe, then libonvif's own GetSystemDateAndTime to the XAddrs found.
  armWatchdog("discovery", 2 * options.timeoutSeconds + 1);
  Outcome found = discover(options.discoveryPort, options.timeoutSeconds);
  ::alarm(0);
  print("discovery", found);
  allOk = found.ok;

  NonceSpacing spacing;
  bool authenticated = !options.user.empty();
  for (const SoapStep& step : soapSteps()) {
    // GetSystemDateAndTime goes without a security header.
    bool signs = authenticated && step.name != "getTimeOffset";
    if (signs) spacing.beforeCall();
    std::memset(data->last_error, 0, sizeof data->last_error);
    armWatchdog(step.name, options.timeoutSeconds);
    int status = step.call(data.get());
    ::alarm(0);
    if (signs) spacing.afterCall();
    Outcome outcome;
    step.read(data.get(), outcome);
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
