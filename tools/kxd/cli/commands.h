// The subcommands of kxd, each returning the process exit code.
#ifndef KXD_CLI_COMMANDS_H
#define KXD_CLI_COMMANDS_H

#include <string>

#include "instance/exit_codes.h"  // what every subcommand's exit code means

namespace kxd {

int runCompile(const std::string& source, const std::string& output);
int runDecompile(const std::string& input);
int runDump(const std::string& input);

}  // namespace kxd

#endif
