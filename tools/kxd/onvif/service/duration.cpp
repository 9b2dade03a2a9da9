#include "onvif/service/duration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace kxd::onvif {

namespace {

constexpr double kDayMs = 24.0 * 3600.0 * 1000.0;

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(const std::string& text) {
  // xs:duration without its sign: P, days, then T and hours, minutes,
  // seconds; each unit at most once and in that order, at least one in all
  // and at least one after a T.
  struct Unit {
    char letter;
    bool inTime;
    double ms;
  };
  constexpr Unit kUnits[] = {
      {'D', false, kDayMs}, {'H', true, 3600e3}, {'M', true, 60e3}, {'S', true, 1e3}};
  if (text.size() < 3 || text.size() > 64 || text[0] != 'P') return std::nullopt;
  double total = 0;
  bool inTime = false, any = false, anyInTime = false;
  std::size_t next = 0;  // the first unit of kUnits still allowed
  std::size_t i = 1;
  while (i < text.size()) {
    if (text[i] == 'T') {
      if (inTime) return std::nullopt;
      inTime = true;
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool dot = false;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !dot))) {
      dot = dot || text[i] == '.';
      ++i;
    }
    if (i == start || i == text.size() || (text[start] == '.' && i == start + 1))
      return std::nullopt;
    const double value = std::strtod(text.substr(start, i - start).c_str(), nullptr);
    const char letter = text[i++];
    std::size_t u = next;
    while (u < std::size(kUnits) && !(kUnits[u].letter == letter && kUnits[u].inTime == inTime))
      ++u;
    // Y and M(onths), a unit out of place, twice or out of order.
    if (u == std::size(kUnits)) return std::nullopt;
    // Only seconds may have a fraction.
    if (dot && letter != 'S') return std::nullopt;
    next = u + 1;
    total += value * kUnits[u].ms;
    any = true;
    anyInTime = anyInTime || inTime;
  }
  if (!any || (inTime && !anyInTime) || !std::isfinite(total)) return std::nullopt;
  if (total > kDayMs) total = kDayMs;
  // A duration that is not zero never reads as zero, which callers take for
  // "none given".
  return std::chrono::milliseconds(
      std::max(static_cast<long long>(std::llround(total)), total > 0 ? 1LL : 0LL));
}

std::string formatDuration(std::chrono::milliseconds duration) {
  const long long ms = duration.count() < 0 ? 0 : duration.count();
  char text[40];
  if (ms % 1000 == 0)
    std::snprintf(text, sizeof text, "PT%lldS", ms / 1000);
  else
    std::snprintf(text, sizeof text, "PT%lld.%03lldS", ms / 1000, ms % 1000);
  return text;
}

}  // namespace kxd::onvif
