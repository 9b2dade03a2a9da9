// How kxd's subcommands join the command line: each group of subcommands
// has one add function that declares its options and, through a CLI11
// callback, stores its exit code in the shared result.
#ifndef KXD_CLI_REGISTRY_H
#define KXD_CLI_REGISTRY_H

#include <CLI/CLI.hpp>

namespace kxd {

// compile, decompile, dump
void addFormatCommands(CLI::App& app, int& exitCode);
// check
void addCheckCommands(CLI::App& app, int& exitCode);
// models, exec, ptz, caps, event, icon, session
void addHostCommands(CLI::App& app, int& exitCode);
// simulate, drive
void addSimulateCommands(CLI::App& app, int& exitCode);

// serve
void addServeCommands(CLI::App& app, int& exitCode);
// onvif
void addOnvifCommands(CLI::App& app, int& exitCode);

}  // namespace kxd

#endif
