// Loading the single YAML document of a source, with yaml-cpp's exceptions
// turned into SourceErrors.
#ifndef KXD_FORMAT_YAML_DOCUMENT_H
#define KXD_FORMAT_YAML_DOCUMENT_H

#include <yaml-cpp/yaml.h>

#include <string>

#include "format/yaml_read.h"

namespace kxd {

// The document; an error when there is none or more than one.
YAML::Node loadSingleDocument(const std::string& text, const ParseContext& ctx);

}  // namespace kxd

#endif
