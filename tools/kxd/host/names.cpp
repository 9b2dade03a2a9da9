// Tidy directory paths and model names matched in either spelling.
#include "host/names.h"

#include <algorithm>

#include "format/text.h"

namespace kxd {

std::string tidyPath(const std::string& path) {
  std::string out;
  for (char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> findModelName(const std::vector<std::string>& listed,
                                         const std::string& asked) {
  if (std::find(listed.begin(), listed.end(), asked) != listed.end()) return asked;
  const std::optional<std::string> bytes = utf8ToLatin1(asked);
  if (bytes && std::find(listed.begin(), listed.end(), *bytes) != listed.end()) return bytes;
  return std::nullopt;
}

}  // namespace kxd
