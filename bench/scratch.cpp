// A parent process that waits and cleans up, so that no signal can leave
// descriptor directories behind in the temporary folder.
#include "scratch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kxbench {
namespace {

std::string gRoot;
volatile pid_t gChild = 0;

// Termination asked of the parent goes on to the child, which ends the run.
void forward(int signal) {
  if (gChild > 0) kill(gChild, signal);
}

}  // namespace

const std::string& scratchRoot() {
  return gRoot;
}

int runInScratch(int (*body)(int, char**), int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kxdll-bench-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("kxdll_bench: cannot make a scratch directory");
    return 1;
  }
  gRoot = name.data();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("kxdll_bench: fork");
    return 1;
  }
  if (child == 0) {
    // A run started in the background inherits an ignored interrupt; the
    // parent's forwarded signals must end it all the same.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    _exit(body(argc, argv));
  }
  gChild = child;
  // An interrupt from the terminal reaches the child as well; one sent to
  // the parent alone is passed on. Either way the child's end is waited for.
  signal(SIGINT, forward);
  signal(SIGTERM, forward);
  signal(SIGHUP, forward);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  std::error_code ec;
  std::filesystem::remove_all(gRoot, ec);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace kxbench
