// Compiling and decompiling.
#include "format/compile.h"

#include "format/decode.h"
#include "format/emit.h"
#include "format/encode.h"
#include "format/files.h"
#include "format/parse.h"
#include "format/source_error.h"

namespace kxd {

Bytes compileSource(const std::string& text, const ParseContext& ctx) {
  return encodeRecords(parseSource(text, ctx));
}

Bytes compileFile(const std::string& path) {
  const std::string name = tidyPath(path);
  Bytes raw;
  try {
    raw = readWholeFile(path);
  } catch (const FileError& e) {
    throw SourceError(name, -1, -1, e.reason());
  }
  ParseContext ctx{name, directoryOf(name)};
  return compileSource(std::string(raw.begin(), raw.end()), ctx);
}

std::string decompile(const Bytes& bytes) {
  return writeSource(decodeDescriptor(bytes));
}

}  // namespace kxd
