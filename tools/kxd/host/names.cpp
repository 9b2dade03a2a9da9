// Model names matched in either spelling.
#include "host/names.h"

#include <algorithm>

#include "format/text.h"

namespace kxd {

std::optional<std::string> findModelName(const std::vector<std::string>& listed,
                                         const std::string& asked) {
  if (std::find(listed.begin(), listed.end(), asked) != listed.end()) return asked;
  const std::optional<std::string> bytes = utf8ToLatin1(asked);
  if (bytes && std::find(listed.begin(), listed.end(), *bytes) != listed.end()) return bytes;
  return std::nullopt;
}

}  // namespace kxd
