#include "onvif/xml/schema_types.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kxd::onvif {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the digits at text[i].
std::size_t digits(std::string_view text, std::size_t i) {
  std::size_t n = 0;
  while (i + n < text.size() && isDigit(text[i + n])) ++n;
  return n;
}

}  // namespace

std::optional<double> parseFiniteXsFloat(std::string_view text) {
  // A longer text is no float a client would write, and would only make
  // strtod work.
  constexpr std::size_t kLongestFloatText = 64;
  if (text.empty() || text.size() > kLongestFloatText) return std::nullopt;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::size_t whole = digits(text, i);
  i += whole;
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    fraction = digits(text, ++i);
    i += fraction;
  }
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = digits(text, i);
    if (exponent == 0) return std::nullopt;
    i += exponent;
  }
  if (i != text.size()) return std::nullopt;
  // The text is the grammar's now, which strtod reads the same way.
  const double v = std::strtod(std::string(text).c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace kxd::onvif
