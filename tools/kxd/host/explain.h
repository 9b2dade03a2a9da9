// Why a command or a move gave its frame, or none: the records the driver's
// rules pick, worked out by the tool with the core's search functions,
// beside the library's results, which stay untouched.
#ifndef KXD_HOST_EXPLAIN_H
#define KXD_HOST_EXPLAIN_H

#include <string>
#include <vector>

#include "kxdll/kxdll.h"

namespace kxd {

// result is what kxdll_execute gave for the call.
std::vector<std::string> explainCommand(const DriverInstance* instance, int code, int argument,
                                        int result);
// result is what kxdll_movePtz gave for the call.
std::vector<std::string> explainMove(const DriverInstance* instance, int pan, int tilt, int zoom,
                                     int result);

}  // namespace kxd

#endif
