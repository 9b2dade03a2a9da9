// Compiling test descriptors with the kxd source compiler.
#include "fixture.h"

#include <stdexcept>

#include "format/compile.h"

namespace kxsimtest {

StorePtr storeFromSource(const std::string& source) {
  const kxd::Bytes bytes = kxd::compileSource(source, {"fixture.yaml", ""});
  return StorePtr(kx::buildStore(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

kxd::Bytes hex(const std::string& text) {
  std::string error;
  std::optional<kxd::Bytes> bytes = kxd::parseHex(text, &error);
  if (!bytes) throw std::invalid_argument(text + ": " + error);
  return *bytes;
}

}  // namespace kxsimtest
