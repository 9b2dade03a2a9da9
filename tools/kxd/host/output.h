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

// Every effect, then the explanation, then "result -1" when the call
// failed (the tools say why on standard error: r.cause). Descriptor texts
// as terminalText gives them.
std::string callText(const CallResult& r);
// {"result", "frames", "sets", "explain", "cause", "warning"}; explain only
// when there is one, cause only for a failed call, warning only with one.
nlohmann::json callJson(const CallResult& r);

// A descriptor text for a terminal: its Latin-1 characters in UTF-8, and
// control characters (00 to 1F, 7F to 9F) escaped as kxd check shows them
// (\x1B), so that no descriptor can put a terminal escape on screen.
std::string terminalText(const std::string& text);

nlohmann::json findingJson(const Finding& f);

}  // namespace kxd

#endif
