// Whole descriptors between their two forms, in-process: what kxd compile
// and kxd decompile do, for the tool and for tests.
#ifndef KXD_FORMAT_COMPILE_H
#define KXD_FORMAT_COMPILE_H

#include <string>

#include "format/bytes.h"
#include "format/yaml_read.h"

namespace kxd {

// Source text to descriptor bytes; throws SourceError.
Bytes compileSource(const std::string& text, const ParseContext& ctx);
// The source file at path, image files read from its directory; throws
// SourceError, also when the file cannot be read.
Bytes compileFile(const std::string& path);
// Descriptor bytes to source text that compiles back to the same bytes.
std::string decompile(const Bytes& bytes);

}  // namespace kxd

#endif
