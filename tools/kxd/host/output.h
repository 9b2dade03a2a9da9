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
#include "instance/model_names.h"  // terminalText

namespace kxd {

// Every effect, then the explanation, then "result -1" when the call
// failed (the tools say why on standard error: r.cause). Descriptor texts
// as terminalText gives them.
std::string callText(const CallResult& r);
// {"result", "frames", "sets", "explain", "cause", "warning"}; explain only
// when there is one, cause only for a failed call, warning only with one.
nlohmann::json callJson(const CallResult& r);

nlohmann::json findingJson(const Finding& f);

}  // namespace kxd

#endif
