// Muting swaps file descriptor 1 for NUL, so that output written by the
// driver's C stdio and by C++ streams alike goes nowhere; both are flushed
// first, so that nothing written before is lost or written after.
#include "format/stdout_muted.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

namespace kxd {

StdoutMuted::StdoutMuted() {
  std::cout.flush();
  std::fflush(stdout);
  saved_ = _dup(1);
  int null = _open("NUL", _O_WRONLY | _O_NOINHERIT);
  if (saved_ >= 0 && null >= 0) _dup2(null, 1);
  if (null >= 0) _close(null);
}

StdoutMuted::~StdoutMuted() {
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ < 0) return;
  _dup2(saved_, 1);
  _close(saved_);
}

}  // namespace kxd
