// compile, decompile and dump: read, convert through kxd_format, write.
// Every failure is one message on standard error and exit code 2.
#include "cli/commands.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "format/compile.h"
#include "format/dump.h"
#include "format/files.h"

namespace kxd {

namespace {

int printed(const std::string& text) {
  std::cout << text << std::flush;
  if (!std::cout) {
    std::cerr << "kxd: cannot write to standard output\n";
    return kExitUsage;
  }
  return kExitOk;
}

// The output's folder, made when it is not there yet (as "cams" for
// "cams/mycam.kxd"): after a good compile only, so that a failed one leaves
// nothing behind.
void makeParentDirectory(const std::string& output) {
  const std::string parent = directoryOf(output);
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(fileSystemPath(parent), ec);
  if (ec)
    throw std::runtime_error(parent + ": cannot create the output's folder (" + ec.message() + ")");
}

}  // namespace

int runCompile(const std::string& source, const std::string& output) {
  return guarded([&] {
    const Bytes bytes = compileFile(source);
    makeParentDirectory(output);
    writeFileAtomically(output, bytes);
    return kExitOk;
  });
}

int runDecompile(const std::string& input) {
  return guarded([&] {
    std::string text = decompile(readWholeFile(input));
    return printed("# Decompiled from " + baseNameOf(input) + " by kxd decompile.\n" + text);
  });
}

int runDump(const std::string& input) {
  return guarded([&] { return printed(dumpDescriptor(readWholeFile(input))); });
}

}  // namespace kxd
