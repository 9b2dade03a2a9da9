// Printing findings the way compilers print diagnostics, and the list that
// the checks append to.
#include "check/finding.h"

#include <cstdio>

#include "format/text.h"

namespace kxd {

std::string formatLocation(const Location& at) {
  // File names come from directory listings too: never raw to a terminal.
  const std::string file = terminalPath(at.file);
  if (at.line > 0) return file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
  if (at.offset >= 0) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "0x%04lX", at.offset);
    return file + ":" + offset;
  }
  return file;
}

const char* severityName(Severity s) {
  return s == Severity::error ? "error" : "warning";
}

std::string formatFinding(const Finding& f) {
  return formatLocation(f.location) + ": " + severityName(f.severity) + ": " + f.message + " [" +
         f.code + "]";
}

void Findings::error(const Location& at, const std::string& code, const std::string& message) {
  list_.push_back({Severity::error, at, code, message});
}

void Findings::warning(const Location& at, const std::string& code, const std::string& message) {
  list_.push_back({Severity::warning, at, code, message});
}

int Findings::count(Severity s) const {
  int n = 0;
  for (const Finding& f : list_) n += f.severity == s;
  return n;
}

}  // namespace kxd
