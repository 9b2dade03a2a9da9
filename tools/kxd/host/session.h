// kxd session: one instance driven by calls, one per line (exec CODE [ARG],
// ptz PAN TILT ZOOM, caps, event ID [VALUE], address N, icon INDEX), so that
// radio groups and address changes can be tried across calls.
#ifndef KXD_HOST_SESSION_H
#define KXD_HOST_SESSION_H

#include <iosfwd>
#include <string>

#include "host/host.h"

namespace kxd {

struct SessionOptions {
  std::string name;          // the script's name in messages ("stdin" for standard input)
  bool interactive = false;  // a prompt before each line; a bad line does not end it
  bool json = false;         // one JSON object per call
  bool explain = false;      // explain every exec and ptz
};

// The verbs, the comment sign and what a bad line does, for the help.
extern const char* const kSessionHelp;

// Runs every line of in. Returns kExitUsage after the first bad line of a
// script (reported as "name:line: what is wrong" on err; at a terminal the
// session goes on), else kExitFailed when a call sent nothing, else kExitOk. Warnings about values
// go to err as "name:line: warning: ...".
int runSession(Host& host, std::istream& in, std::ostream& out, std::ostream& err,
               const SessionOptions& options);

}  // namespace kxd

#endif
