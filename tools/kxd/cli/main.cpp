// kxd: the descriptor toolkit's command line. Each group of subcommands
// registers itself through cli/registry.h. Exit codes (instance/exit_codes.h):
// 0 done, 1 findings or a failed call, 2 usage or input error.
#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/installed_descriptors.h"
#include "cli/model_argument.h"
#include "cli/registry.h"

#ifdef _WIN32
#include <iostream>
#include <string>
#include <vector>

#include "format/windows_process.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // UTF-8 inside, as on Linux: the arguments from the UTF-16 command line,
  // and text to a console as UTF-16.
  kxd::writeConsoleAsUtf16();
  std::vector<std::string> arguments;
  try {
    arguments = kxd::utf8Arguments();
  } catch (const std::exception& e) {
    std::cerr << "kxd: " << e.what() << "\n";
    return kxd::kExitUsage;
  }
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();
#endif
  CLI::App app{"kxd: build, check and try kxdll device descriptors (.kxd files)"};
#ifdef _WIN32
  // As Windows users type it, whatever path started it.
  app.name("kxd.exe");
  // Options are "-x" and "--name" as on Linux: "/x" is a path from the
  // drive's root, never an option. Subcommands inherit the setting.
  app.allow_windows_style_options(false);
#endif
  app.formatter(kxd::helpFormatter());
  kxd::explainInstalledDescriptors(&app);
  app.set_version_flag("-V,--version", "kxd " KXD_VERSION, "print the version and exit");
  app.require_subcommand(1);
  int exitCode = kxd::kExitOk;
  kxd::addFormatCommands(app, exitCode);
#ifndef _WIN32
  // The network services and the line's commands are not built for Windows.
  kxd::addServeCommands(app, exitCode);
  kxd::addOnvifCommands(app, exitCode);
#endif
  kxd::addCheckCommands(app, exitCode);
  kxd::addHostCommands(app, exitCode);
#ifndef _WIN32
  kxd::addSimulateCommands(app, exitCode);
#endif
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kxd::kExitOk : kxd::kExitUsage;
  }
  return exitCode;
}
