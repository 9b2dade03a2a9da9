// How kxd prints what the driver did: frames in hex, one per line, element
// values as "set ID = VALUE", explanations after "# "; or the same as JSON,
// where descriptor texts are the Unicode characters U+0000 to U+00FF.
#ifndef KXD_HOST_OUTPUT_H
#define KXD_HOST_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>

#include "check/finding.h"
#include "format/text.h"
#include "host/host.h"

namespace kxd {

// Every effect, then the explanation, then "result -1" when the call failed.
std::string callText(const CallResult& r);
// {"result", "frames", "sets", "explain"}; explain only when there is one.
nlohmann::json callJson(const CallResult& r);

nlohmann::json findingJson(const Finding& f);

}  // namespace kxd

#endif
