// One instance per model, with no parameter text: the facts depend on the
// descriptor alone, never on an address.
#include "models/directory_facts.h"

#include <algorithm>

#include "host/host.h"

namespace kxd {

std::vector<ModelFacts> readDirectoryFacts(const std::string& directory) {
  std::vector<std::string> seen;
  std::vector<ModelFacts> facts;
  for (const std::string& name : Host::models(directory)) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    const Host host(linkedInEntryPoints(), directory, name, "");
    facts.push_back(readModelFacts(host.reference(), host.model(), host.file()));
  }
  return facts;
}

}  // namespace kxd
