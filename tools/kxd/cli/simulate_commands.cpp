// The simulated device and its small host: kxd simulate listens on a line
// as the device would, kxd drive writes the library's frames to one.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/model_argument.h"
#include "cli/registry.h"
#include "line/line_address.h"
#include "simulate/simulator.h"

namespace kxd {

namespace {

// CLI11's own range message prints the largest double in full.
std::string positive(const std::string& text, const char* what) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (used == text.size() && v > 0) return "";
  } catch (const std::exception&) {
  }
  return std::string("must be ") + what + ", not '" + text + "'";
}

}  // namespace

void addSimulateCommands(CLI::App& app, int& exitCode) {
  auto sim = std::make_shared<kxsim::SimulateOptions>();
  auto simAddress = std::make_shared<std::int32_t>(0);
  CLI::App* simulate = app.add_subcommand(
      "simulate", "Be the device of a descriptor: listen on a line and show what each frame does");
  std::shared_ptr<ModelArgument> simModel = ModelArgument::add(simulate, {});
  simulate
      ->add_option("--line", sim->line,
                   "pty (a pseudo-terminal; its path is printed), tcp:PORT, udp:PORT or "
                   "visca-ip:PORT on 127.0.0.1 (0: any free port, printed)")
      ->required();
  simulate->add_option("--address", *simAddress,
                       "the device's address; without it every address is taken and shown");
  simulate->add_flag("--json", sim->json, "one JSON object a line");
  simulate
      ->add_option("--frames", sim->frames,
                   "stop after N frames (damaged ones count, skipped bytes do not)")
      ->check(CLI::Validator(
          [](std::string& s) {
            const std::string problem = positive(s, "a count of 1 or more frames");
            return problem.empty() && s.find('.') != std::string::npos
                       ? "must be a whole count of frames, not '" + s + "'"
                       : problem;
          },
          "N"));
  simulate->add_option("--timeout", sim->timeout, "stop after S seconds")
      ->check(CLI::Validator(
          [](std::string& s) { return positive(s, "a number of seconds above 0"); }, "S"));
  simulate->callback([&exitCode, sim, simAddress, simulate, simModel] {
    simModel->resolve();
    sim->directory = simModel->directory();
    sim->model = simModel->model();
    if (simulate->count("--address") > 0) sim->address = *simAddress;
    exitCode = kxsim::runSimulate(*sim, std::cout, std::cerr);
  });

  auto drv = std::make_shared<kxsim::DriveOptions>();
  auto drvAddress = std::make_shared<std::int32_t>(0);
  CLI::App* drive = app.add_subcommand(
      "drive",
      "Send the library's frames to a line: reads exec, ptz, event, address and sleep lines "
      "from standard input (listed below)");
  std::shared_ptr<ModelArgument> drvModel = ModelArgument::add(drive, {});
  drive
      ->add_option("--line", drv->line,
                   std::string("the device line: ") + kxline::kLineGrammar +
                       "; pty:PATH names a serial line too")
      ->required();
  drive->add_option("--address", *drvAddress, "the device address the frames carry");
  drive->add_option("--baud", drv->baud, "serial speed, instead of the descriptor's");
  drive->add_option("--framing", drv->framing,
                    "serial framing such as 8N1, instead of the descriptor's");
  drive->footer(std::string("Input lines:\n") + kxsim::kDriveHelp);
  drive->callback([&exitCode, drv, drvAddress, drive, drvModel] {
    drvModel->resolve();
    drv->directory = drvModel->directory();
    drv->model = drvModel->model();
    if (drive->count("--address") > 0) drv->address = *drvAddress;
    drv->interactive = ::isatty(0) != 0;
    exitCode = kxsim::runDrive(*drv, std::cin, std::cout, std::cerr);
  });
}

}  // namespace kxd
