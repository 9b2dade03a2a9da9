// The subcommands of kxd, each returning the process exit code.
#ifndef KXD_CLI_COMMANDS_H
#define KXD_CLI_COMMANDS_H

#include <string>

namespace kxd {

// Exit codes of every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitCheckFailed = 1;  // a check found faults (kxd check)
constexpr int kExitUsage = 2;        // bad command line or unreadable input

int runCompile(const std::string& source, const std::string& output);
int runDecompile(const std::string& input);
int runDump(const std::string& input);

}  // namespace kxd

#endif
