// What each ONVIF operation does on each model of a descriptor directory,
// as a Markdown table read from the models' own traits (the same traits
// the services answer from), so that docs/onvif.md never drifts from the
// descriptors. kxd onvif DIR --operations prints it.
#ifndef KXD_ONVIF_OPERATIONS_TABLE_H
#define KXD_ONVIF_OPERATIONS_TABLE_H

#include <optional>
#include <string>

namespace kxd::onvif {

// Nothing, and why in *error, when the directory lists no model or one
// cannot be opened.
std::optional<std::string> operationsTable(const std::string& directory, std::string* error);

}  // namespace kxd::onvif

#endif
