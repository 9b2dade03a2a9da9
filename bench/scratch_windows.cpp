// The scratch folder on Windows: made before the run and removed after it.
// There is no parent process to outlive a console interrupt here; the
// folder's name says which run left it, should one be interrupted.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "scratch.h"

namespace kxbench {
namespace {

std::string gRoot;

}  // namespace

const std::string& scratchRoot() {
  return gRoot;
}

int runInScratch(int (*body)(int, char**), int argc, char** argv) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  for (int attempt = 0; attempt < 100 && gRoot.empty(); ++attempt) {
    const std::filesystem::path path =
        base /
        ("kxdll-bench-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
    if (std::filesystem::create_directory(path, ec)) gRoot = path.string();
  }
  if (gRoot.empty()) {
    std::fprintf(stderr, "kxdll_bench: cannot make a scratch directory in %s\n",
                 base.string().c_str());
    return 1;
  }
  const int status = body(argc, argv);
  std::filesystem::remove_all(gRoot, ec);
  return status;
}

}  // namespace kxbench
