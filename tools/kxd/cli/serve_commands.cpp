// kxd serve: the control panels of a descriptor directory in the browser,
// through a local HTTP server that owns the device line. The page's
// address, with its access token, is the first line of standard output.
#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/model_argument.h"
#include "cli/registry.h"
#include "serve/request_guard.h"
#include "serve/server.h"

namespace kxd {

namespace {

struct ServeArguments {
  std::string directory;
  std::string model;
  std::optional<int> address;
  std::string listen = "127.0.0.1";
  int port = 0;
  std::string line = "none";
  std::optional<int> baud;
  std::string framing;
};

int runServe(const ServeArguments& a) {
  serve::ServeOptions options;
  std::string error;
  std::optional<serve::LineTarget> line = serve::parseLineAddress(a.line, &error);
  if (!line) {
    std::cerr << "kxd serve: " << error << "\n";
    return kExitUsage;
  }
  std::optional<kxline::SerialOverride> serial =
      kxline::makeSerialOverride(a.baud, a.framing, &error);
  if (!serial) {
    std::cerr << "kxd serve: " << error << "\n";
    return kExitUsage;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(a.directory, ec)) {
    std::cerr << "kxd serve: " << a.directory << " is not a directory\n";
    return kExitUsage;
  }
  options.directory = a.directory;
  if (!a.model.empty()) options.model = a.model;
  options.address = a.address;
  options.listen = a.listen;
  options.port = a.port;
  options.line = *line;
  options.serial = *serial;
  if (!serve::isLoopback(a.listen))
    std::cerr << "kxd serve: warning: listening on " << a.listen
              << ", not a loopback address: anyone who can reach it and has the token drives "
                 "the line\n";

  // SIGINT and SIGTERM are taken by sigwait below; the server's threads,
  // started after this, inherit the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  serve::Server server(options);
  if (!server.start(&error)) {
    std::cerr << "kxd serve: " << error << "\n";
    return kExitUsage;
  }
  std::cout << server.url() << std::endl;
  std::cerr << "kxd serve: serving " << a.directory << " on port " << server.port() << ", line "
            << server.line().describe() << "; open the address above, Ctrl-C stops" << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  server.stop();
  return kExitOk;
}

}  // namespace

void addServeCommands(CLI::App& app, int& exitCode) {
  auto a = std::make_shared<ServeArguments>();
  CLI::App* serve = app.add_subcommand(
      "serve", "Serve the control panels of a descriptor directory in the browser");
  // The directory, and the model to create at start and offer first.
  std::shared_ptr<ModelArgument> model = ModelArgument::add(serve, {}, false);
  serve->add_option("--address", a->address,
                    "device address of that model (one outside the model's range is refused), "
                    "and the page's first address");
  serve->add_option("--listen", a->listen, "address to listen on (default 127.0.0.1)");
  serve->add_option("--port", a->port, "port to listen on (default 0: a free port)")
      ->check(CLI::Range(0, 65535));
  serve->add_option("--line", a->line,
                    std::string("device line: ") + kxline::kLineGrammar +
                        " (default none: frames are only logged)");
  serve->add_option("--baud", a->baud, "serial speed, instead of the descriptor's");
  serve->add_option("--framing", a->framing,
                    "serial framing such as 8N1, instead of the descriptor's");
  serve->footer("MODEL (or --model MODEL) is created at start and offered first.");
  serve->callback([&exitCode, a, model] {
    model->resolve();
    a->directory = model->directory();
    a->model = model->model();
    exitCode = runServe(*a);
  });
}

}  // namespace kxd
