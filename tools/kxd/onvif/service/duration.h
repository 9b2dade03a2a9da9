// xs:duration as ONVIF timeouts write it ("PT10S", "PT0.5S", "PT1M30S",
// "P0DT0H0M5S"), in milliseconds. Years and months have no fixed length
// and are refused; so are negative durations.
#ifndef KXD_ONVIF_SERVICE_DURATION_H
#define KXD_ONVIF_SERVICE_DURATION_H

#include <chrono>
#include <optional>
#include <string>

namespace kxd::onvif {

// Nothing for text that is not such a duration. A duration longer than a
// day is cut to a day (the callers cut it further).
std::optional<std::chrono::milliseconds> parseDuration(const std::string& text);

// "PT10S", "PT0.5S".
std::string formatDuration(std::chrono::milliseconds duration);

}  // namespace kxd::onvif

#endif
