// Why a command, a move or a panel event gave its frame, or none: the
// records the driver's rules pick, worked out by the tool with the core's
// search functions, beside the library's results, which stay untouched.
#ifndef KXD_HOST_EXPLAIN_H
#define KXD_HOST_EXPLAIN_H

#include <string>
#include <vector>

#include "kxdll/kxdll.h"

namespace kxd {

struct Explanation {
  // Each step the driver's rules take, then "result 0: one frame sent" or
  // "result -1: nothing sent".
  std::vector<std::string> lines;
  // For a result of -1: the one step that kept the frame back ("command 80
  // is not served: ..."), the line a tool prints without --explain.
  std::string cause;
};

// result is what kxdll_execute gave for the call.
Explanation explainCommand(const DriverInstance* instance, int code, int argument, int result);
// result is what kxdll_movePtz gave for the call.
Explanation explainMove(const DriverInstance* instance, int pan, int tilt, int zoom, int result);
// result is what kxdll_handleEvent gave for the event.
Explanation explainEvent(const DriverInstance* instance, const std::string& id,
                         const std::string& value, int result);

}  // namespace kxd

#endif
