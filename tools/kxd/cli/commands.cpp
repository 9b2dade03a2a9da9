// compile, decompile and dump: read, convert through kxd_format, write.
// Every failure is one message on standard error and exit code 2.
#include "cli/commands.h"

#include <exception>
#include <iostream>

#include "format/compile.h"
#include "format/dump.h"
#include "format/files.h"

namespace kxd {

namespace {

template <typename Work>
int guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    std::cerr << "kxd: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return kExitUsage;
}

int printed(const std::string& text) {
  std::cout << text << std::flush;
  if (!std::cout) {
    std::cerr << "kxd: cannot write to standard output\n";
    return kExitUsage;
  }
  return kExitOk;
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runCompile(const std::string& source, const std::string& output) {
  return guarded([&] {
    writeFileAtomically(output, compileFile(source));
    return kExitOk;
  });
}

int runDecompile(const std::string& input) {
  return guarded([&] {
    std::string text = decompile(readWholeFile(input));
    return printed("# Decompiled from " + baseName(input) + " by kxd decompile.\n" + text);
  });
}

int runDump(const std::string& input) {
  return guarded([&] { return printed(dumpDescriptor(readWholeFile(input))); });
}

}  // namespace kxd
