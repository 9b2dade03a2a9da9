// kxd onvif: each camera a descriptor describes as an ONVIF device that
// video management software drives. One camera from the command line, or
// several from a configuration file; the first lines printed give each
// camera's device service address, then one line per request handled.
#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/model_argument.h"
#include "cli/registry.h"
#include "http/address.h"
#include "line/line_address.h"
#include "onvif/config.h"
#include "onvif/host.h"
#include "onvif/operations_table.h"
#include "onvif/security/password.h"
#include "onvif/service_notify.h"

namespace kxd {

namespace {

struct OnvifArguments {
  std::string configFile;
  std::string directory;
  bool directoryGiven = false;
  std::string model;
  std::optional<std::int32_t> address;
  std::string line = "none";
  int port = 0;
  std::optional<std::string> listen;
  std::string name;
  std::string user;
  std::string passwordFile;
  std::string stream;
  std::string snapshot;
  std::string state;
  bool noDiscovery = false;
  std::optional<int> discoveryPort;
  bool json = false;
  bool operations = false;
  std::optional<int> baud;
  std::string framing;
};

// SIGINT, SIGTERM and SIGHUP, from before anything that could wait: one
// thread takes them, and every thread started later inherits the blocked
// mask. Until the host has started, SIGINT or SIGTERM ends the process as
// it would without this (nothing has moved yet, and a start-up that waits
// must not outlast it); after, it stops the host, which sends its stops
// and Byes. SIGHUP asks for a reload, at any time: one that comes during
// the start-up or a reload is taken once that has finished, and several
// that come meanwhile make one reload.
class ServiceSignals {
 public:
  enum class Asked { Stop, Reload };

  ServiceSignals() : state_(std::make_shared<State>()) {
    sigemptyset(&state_->set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&state_->set, s);
    pthread_sigmask(SIG_BLOCK, &state_->set, nullptr);
    // Detached: it may still wait when a failed start returns.
    std::thread([state = state_] { take(*state); }).detach();
  }
  // After the host has started: waits for what a signal asks. A stop goes
  // before a reload that waits.
  Asked next() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->started = true;
    state_->came.wait(lock, [this] { return state_->stop || state_->reload; });
    if (state_->stop) return Asked::Stop;
    state_->reload = false;
    return Asked::Reload;
  }

 private:
  struct State {
    sigset_t set;
    std::mutex mutex;
    std::condition_variable came;
    bool started = false;
    bool stop = false;
    bool reload = false;
  };
  static void take(State& state) {
    for (;;) {
      int signal = 0;
      if (sigwait(&state.set, &signal) != 0) continue;
      std::lock_guard<std::mutex> lock(state.mutex);
      if (signal == SIGHUP) {
        state.reload = true;
      } else if (!state.started) {
        // The signal's own default action, from this thread.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
        std::_Exit(128 + signal);
      } else {
        state.stop = true;
      }
      state.came.notify_all();
    }
  }
  std::shared_ptr<State> state_;
};

int fail(const std::string& message) {
  std::cerr << "kxd onvif: " << message << "\n";
  return kExitUsage;
}

// The options given on the command line stand above the file's, at start
// and at every reload.
void applyCommandLine(const OnvifArguments& a, onvif::OnvifConfig& config) {
  if (a.listen) config.listen = *a.listen;
  if (!a.user.empty()) config.user = a.user;
  if (!a.passwordFile.empty()) config.passwordFile = a.passwordFile;
  if (a.noDiscovery) config.discovery = false;
  if (a.discoveryPort) config.discoveryPort = *a.discoveryPort;
  if (a.baud) config.baud = a.baud;
  if (!a.framing.empty()) config.framing = a.framing;
}

// The configuration file read and checked, the command line over it.
std::optional<onvif::OnvifConfig> fileConfig(const OnvifArguments& a, std::string* error) {
  std::optional<onvif::OnvifConfig> config = onvif::readConfigFile(a.configFile, error);
  if (!config) return std::nullopt;
  if (!a.state.empty()) config->stateFile = a.state;
  applyCommandLine(a, *config);
  return config;
}

// The password from its file or the variable, which is read once (it is
// unset then, so programs the cameras start, none today, do not inherit
// it) and kept for reloads.
class PasswordSource {
 public:
  onvif::PasswordRead read(const onvif::OnvifConfig& config) {
    if (!config.passwordFile.empty()) return onvif::readPasswordFile(config.passwordFile);
    if (!fromVariable_) {
      onvif::PasswordRead read = onvif::readPasswordVariable();
      if (!read) return read;
      fromVariable_ = read.password;
      unsetenv(onvif::kPasswordVariable);
    }
    onvif::PasswordRead kept;
    kept.password = fromVariable_;
    return kept;
  }

 private:
  std::optional<onvif::Password> fromVariable_;
};

// What the host is made with from a configuration, under the rules that
// hold at start and at reload alike; "" or why not in *error.
std::optional<onvif::HostOptions> hostOptions(const onvif::OnvifConfig& config,
                                              PasswordSource& passwords, bool json,
                                              std::string* error) {
  if (std::string problem = onvif::configProblem(config); !problem.empty()) {
    *error = problem;
    return std::nullopt;
  }
  for (const onvif::CameraConfig& c : config.cameras) {
    std::error_code ec;
    if (!std::filesystem::is_directory(c.directory, ec)) {
      *error = c.directory + " is not a directory";
      return std::nullopt;
    }
  }
  onvif::HostOptions options;
  if (!config.user.empty()) {
    onvif::PasswordRead read = passwords.read(config);
    if (!read) {
      *error = read.error;
      return std::nullopt;
    }
    options.password = read.password;
  } else if (!config.passwordFile.empty()) {
    *error = "a password file needs --user NAME";
    return std::nullopt;
  }
  // Anyone who reaches a camera on the network could turn it: beyond this
  // machine, a user and password are required.
  if (!http::isLoopback(config.listen) && config.user.empty()) {
    *error = "listening on " + config.listen +
             ", beyond this machine, needs --user NAME and --password-file FILE";
    return std::nullopt;
  }
  options.config = config;
  options.json = json;
  return options;
}

// STATUS= for the service manager: the cameras served, then what is worth
// knowing about the last reload.
std::string statusText(const onvif::OnvifHost& host, const std::string& after) {
  const std::vector<onvif::OnvifHost::Served> served = host.served();
  std::string text =
      "serving " + std::to_string(served.size()) + (served.size() == 1 ? " camera:" : " cameras:");
  for (std::size_t i = 0; i < served.size(); ++i)
    text += (i == 0 ? " " : ", ") + served[i].name + " " + served[i].url;
  return after.empty() ? text : text + "; " + after;
}

// One line on standard error in one write, so that the lines the cameras'
// threads print meanwhile (a line down) are not cut into it.
void say(const std::string& message) {
  std::cerr << ("kxd onvif: " + message + "\n") << std::flush;
}

void tell(const onvif::ServiceNotifier& notifier, const std::string& message) {
  if (std::string why = notifier.send(message); !why.empty())
    say("could not tell the service manager: " + why);
}

// One SIGHUP with --config: the file read again and, when it holds,
// served; else the running configuration stays, and the log says why.
// What STATUS= says after it.
std::string reload(const OnvifArguments& a, PasswordSource& passwords, onvif::OnvifHost& host) {
  say("reloading " + a.configFile);
  std::string error;
  std::optional<onvif::HostOptions> options;
  std::error_code ec;
  // A FIFO or a device would hold the reload, and a stop behind it, until
  // someone wrote to it.
  if (!std::filesystem::is_regular_file(a.configFile, ec))
    error = a.configFile + ": not a regular file";
  else if (std::optional<onvif::OnvifConfig> config = fileConfig(a, &error))
    options = hostOptions(*config, passwords, a.json, &error);
  std::string message;
  if (options && host.reload(*options, &message)) {
    say("reloaded " + a.configFile + ": " + message);
    return message.find("not done:") == std::string::npos ? "" : "reloaded, " + message;
  }
  if (!options) message = error;
  say("reload refused, the running configuration is kept: " + message);
  return "the last reload was refused: " + message;
}

int runOnvif(const OnvifArguments& a, const CLI::App& command) {
  onvif::OnvifConfig config;
  std::string error;
  if (a.operations) {
    std::optional<std::string> table = onvif::operationsTable(a.directory, &error);
    if (!table) return fail(error);
    std::cout << *table;
    return kExitOk;
  }
  // Before the configuration, the password and the state file are read.
  ServiceSignals signals;
  if (!a.configFile.empty()) {
    const std::string named = a.directoryGiven           ? "DIR"
                              : command.count("--model") ? "--model"
                              : !a.model.empty()         ? "MODEL"
                                                         : "";
    if (!named.empty()) return fail(named + " names a camera; with --config the file names them");
    for (const char* camera : {"--address", "--line", "--port", "--name", "--stream", "--snapshot"})
      if (command.count(camera) > 0)
        return fail(std::string(camera) + " names a camera; with --config the file names them");
    std::optional<onvif::OnvifConfig> read = fileConfig(a, &error);
    if (!read) return fail(error);
    config = *read;
  } else {
    if (a.model.empty())
      return fail("give [DIR] MODEL (or --model MODEL) for one camera, or --config FILE");
    onvif::CameraConfig c;
    c.directory = a.directory;
    c.model = a.model;
    c.address = a.address;
    c.line = a.line;
    c.port = a.port;
    c.name = a.name;
    c.stream = a.stream;
    c.snapshot = a.snapshot;
    config.cameras.push_back(c);
    config.stateFile = a.state;
    applyCommandLine(a, config);
  }
  PasswordSource passwords;
  std::optional<onvif::HostOptions> options = hostOptions(config, passwords, a.json, &error);
  if (!options) return fail(error);
  if (config.stateFile.empty())
    std::cerr << "kxd onvif: no --state FILE: preset names are kept until the program ends"
              << std::endl;

  const onvif::ServiceNotifier notifier = onvif::ServiceNotifier::fromEnvironment();
  onvif::OnvifHost host(*options, std::cout, std::cerr);
  if (!host.start(&error)) return fail(error);
  // Every line opened, every port bound, the discovery started.
  tell(notifier, onvif::readyMessage(statusText(host, "")));
  while (signals.next() == ServiceSignals::Asked::Reload) {
    if (a.configFile.empty()) {
      say("SIGHUP: nothing to reload (started without --config)");
      continue;
    }
    tell(notifier, onvif::reloadingMessage());
    const std::string after = reload(a, passwords, host);
    tell(notifier, onvif::readyMessage(statusText(host, after)));
  }
  tell(notifier, onvif::stoppingMessage());
  host.stop();
  return kExitOk;
}

}  // namespace

void addOnvifCommands(CLI::App& app, int& exitCode) {
  auto a = std::make_shared<OnvifArguments>();
  CLI::App* onvif = app.add_subcommand(
      "onvif", "Serve cameras as ONVIF PTZ devices: one from [DIR] MODEL, or --config FILE");
  std::shared_ptr<ModelArgument> model = ModelArgument::add(onvif, {}, false);
  onvif->add_option("--config", a->configFile, "a YAML file listing the cameras (docs/onvif.md)");
  onvif->add_option("--address", a->address, "the camera's device address");
  onvif->add_option("--line", a->line, std::string("device line: ") + kxline::kLineGrammar);
  onvif->add_option("--port", a->port, "HTTP port (default 0: a free port, printed)")
      ->check(CLI::Range(0, 65535));
  onvif->add_option("--listen", a->listen, "address to listen on (default 127.0.0.1)");
  onvif->add_option("--name", a->name, "the device's name (default: the model and address)");
  onvif->add_option("--user", a->user, "the user clients must log in as");
  onvif->add_option("--password-file", a->passwordFile,
                    "the user's password, in a file only its owner can read "
                    "(or the variable KXD_ONVIF_PASSWORD)");
  onvif->add_option("--stream", a->stream, "the camera's video stream URI (rtsp://...)");
  onvif->add_option("--snapshot", a->snapshot, "the camera's snapshot URI");
  onvif->add_option("--state", a->state, "the file that keeps preset names and tokens");
  onvif->add_flag("--no-discovery", a->noDiscovery, "no WS-Discovery (Hello, Bye, probes)");
  onvif
      ->add_option("--discovery-port", a->discoveryPort,
                   "WS-Discovery's UDP port instead of 3702 (for tests)")
      ->check(CLI::Range(0, 65535));
  onvif->add_flag("--json", a->json, "the request log as one JSON object a line");
  onvif->add_flag("--operations", a->operations,
                  "print what each ONVIF operation does on each model of DIR, and exit");
  onvif->add_option("--baud", a->baud, "serial speed, instead of the descriptor's");
  onvif->add_option("--framing", a->framing,
                    "serial framing such as 8N1, instead of the descriptor's");
  onvif->callback([&exitCode, a, onvif, model] {
    // The configuration names each camera's directory.
    model->resolve(a->configFile.empty() || a->operations);
    a->directory = model->directory();
    a->directoryGiven = model->directoryGiven();
    a->model = model->model();
    exitCode = runOnvif(*a, *onvif);
  });
}

}  // namespace kxd
