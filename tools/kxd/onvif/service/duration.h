// xs:duration as ONVIF timeouts write it ("PT10S", "PT0.5S", "PT1M30S",
// "P0DT0H0M5S"), in milliseconds. Years and months have no fixed length
// and are refused; so are negative durations.
#ifndef KXD_ONVIF_SERVICE_DURATION_H
#define KXD_ONVIF_SERVICE_DURATION_H

#include <chrono>
#include <optional>
#include <string>

namespace kxd::onvif {

// Nothing for text that is not such a duration: each unit at most once and
// in order (PT1H1H and PT1S1M are not), something after a T (P1DT is not).
// A duration longer than a day is cut to a day (the callers cut it
// further); one shorter than a millisecond but not zero is a millisecond,
// so that only a zero duration (PT0S) reads as zero.
std::optional<std::chrono::milliseconds> parseDuration(const std::string& text);

// "PT10S", "PT0.5S".
std::string formatDuration(std::chrono::milliseconds duration);

}  // namespace kxd::onvif

#endif
