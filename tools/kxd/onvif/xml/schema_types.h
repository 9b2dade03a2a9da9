// XML Schema simple types that requests carry in texts and attributes, read
// strictly by their lexical space (the W3C XML Schema datatypes), not by
// what strtod happens to take (hex floats, leading blanks, "infinity").
#ifndef KXD_ONVIF_XML_SCHEMA_TYPES_H
#define KXD_ONVIF_XML_SCHEMA_TYPES_H

#include <optional>
#include <string_view>

namespace kxd::onvif {

// An xs:float that is a finite number: an optional sign, digits with an
// optional fraction (at least one digit in all), an optional exponent
// (e or E, an optional sign, digits). Nothing for any other text, and for
// INF, -INF and NaN, which are xs:floats but no velocity or speed.
std::optional<double> parseFiniteXsFloat(std::string_view text);

}  // namespace kxd::onvif

#endif
