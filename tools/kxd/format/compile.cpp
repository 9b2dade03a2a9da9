// Compiling and decompiling.
#include "format/compile.h"

#include <algorithm>
#include <stdexcept>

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
  Bytes raw;
  try {
    raw = readWholeFile(path);
  } catch (const std::runtime_error& e) {
    std::string what = e.what();  // "path: reason"
    throw SourceError(path, -1, -1, what.substr(std::min(what.size(), path.size() + 2)));
  }
  ParseContext ctx{path, directoryOf(path)};
  return compileSource(std::string(raw.begin(), raw.end()), ctx);
}

std::string decompile(const Bytes& bytes) {
  return writeSource(decodeDescriptor(bytes));
}

}  // namespace kxd
