// How kxd prints what the driver did: frames in hex, one per line, element
// values as "set ID = VALUE", explanations after "# "; or the same as JSON,
// where descriptor texts are the Unicode characters U+0000 to U+00FF.
#ifndef KXD_HOST_OUTPUT_H
#define KXD_HOST_OUTPUT_H

#include <nlohmann/json.hpp>
#include <string>

#include "check/finding.h"
#include "host/host.h"

namespace kxd {

// Every effect, then the explanation, then "result -1" when the call failed.
std::string callText(const CallResult& r);
// {"result", "frames", "sets", "explain"}; explain only when there is one.
nlohmann::json callJson(const CallResult& r);

// Single-byte text to UTF-8.
std::string latin1ToUtf8(const std::string& text);
// Text that is UTF-8 already (paths, messages) as it is, other text as
// single-byte text.
std::string utf8OrLatin1(const std::string& text);

nlohmann::json findingJson(const Finding& f);

}  // namespace kxd

#endif
