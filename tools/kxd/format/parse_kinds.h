// The parsers of the single record kinds, each taking the YAML value that
// stands after the kind's key. Shared by the record dispatcher only.
#ifndef KXD_FORMAT_PARSE_KINDS_H
#define KXD_FORMAT_PARSE_KINDS_H

#include "format/records.h"
#include "format/yaml_read.h"

namespace kxd {

// Encoding records (parse_encoding.cpp).
Settings parseSettings(const ParseContext& ctx, const YAML::Node& value);
Command parseCommand(const ParseContext& ctx, const YAML::Node& value);
Template parseTemplate(const ParseContext& ctx, const YAML::Node& value);
ValueField parseValueField(const ParseContext& ctx, const YAML::Node& value);
AddressField parseAddressField(const ParseContext& ctx, const YAML::Node& value);
AxisField parseAxisField(const ParseContext& ctx, const YAML::Node& value, int axis);

// Panel and catalogue records (parse_panel.cpp).
Element parseElement(const ParseContext& ctx, const YAML::Node& value);

}  // namespace kxd

#endif
