// Why a command or a move gave the frame it gave, or none: which records
// the driver's rules pick, worked out by the tool from the instance's store
// with the driver's own search functions. The library's results are not
// touched; the explanation sits beside them.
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
