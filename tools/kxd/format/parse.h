// Source text to records: the YAML document, one record per item of its
// "records" list, each checked against its kind's fields and ranges and
// against the record framing, so that the records always encode.
#ifndef KXD_FORMAT_PARSE_H
#define KXD_FORMAT_PARSE_H

#include <string>

#include "format/records.h"
#include "format/yaml_read.h"

namespace kxd {

// Throws SourceError naming ctx.fileName, line and column.
Records parseSource(const std::string& text, const ParseContext& ctx);

}  // namespace kxd

#endif
