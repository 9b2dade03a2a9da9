// Muting swaps file descriptor 1, so that output written by the driver's C
// stdio and by C++ streams alike goes nowhere; both are flushed first, so
// that nothing written before is lost or written after.
#include "format/stdout_muted.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kxd {

StdoutMuted::StdoutMuted() {
  std::cout.flush();
  std::fflush(stdout);
  saved_ = ::dup(STDOUT_FILENO);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
  if (null >= 0) ::close(null);
}

StdoutMuted::~StdoutMuted() {
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ < 0) return;
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
}

}  // namespace kxd
