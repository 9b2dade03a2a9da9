// Records to source text: the YAML that compiles back to the same bytes.
#ifndef KXD_FORMAT_EMIT_H
#define KXD_FORMAT_EMIT_H

#include <string>

#include "format/records.h"

namespace kxd {

// Short records go on one line in flow style; records with long byte
// strings in block style, the strings wrapped. Button command records and
// elements carry their commandNumber or elementNumber as a comment.
std::string writeSource(const Records& records);

}  // namespace kxd

#endif
