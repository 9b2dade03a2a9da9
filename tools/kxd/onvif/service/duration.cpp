#include "onvif/service/duration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kxd::onvif {

namespace {

constexpr double kDayMs = 24.0 * 3600.0 * 1000.0;

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(const std::string& text) {
  if (text.size() < 3 || text.size() > 64 || text[0] != 'P') return std::nullopt;
  double total = 0;
  bool inTime = false, any = false;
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
    const char unit = text[i++];
    double ms = 0;
    if (!inTime && unit == 'D')
      ms = value * kDayMs;
    else if (inTime && unit == 'H')
      ms = value * 3600e3;
    else if (inTime && unit == 'M')
      ms = value * 60e3;
    else if (inTime && unit == 'S')
      ms = value * 1e3;
    else
      return std::nullopt;  // Y and M(onths), or a unit out of place
    // Only seconds may have a fraction.
    if (dot && unit != 'S') return std::nullopt;
    total += ms;
    any = true;
  }
  if (!any || !std::isfinite(total)) return std::nullopt;
  if (total > kDayMs) total = kDayMs;
  return std::chrono::milliseconds(static_cast<long long>(std::llround(total)));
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
