// One instance per model, with no parameter text: the facts depend on the
// descriptor alone, never on an address.
#include "models/directory_facts.h"

#include <algorithm>

#include "descriptor/catalogue.h"
#include "format/files.h"
#include "host/host.h"

namespace kxd {

namespace {

// The file kxdll_init opened for model: the catalogue's first entry of
// that name, which the instance's listing built.
std::string fileOf(const std::string& model) {
  const kx::ModelCatalogue* catalogue = kx::currentCatalogue();
  if (catalogue == nullptr) return "";
  const std::int32_t i = kx::findModel(*catalogue, model.c_str());
  if (i < 0) return "";
  return baseNameOf(fromLibraryPath(catalogue->descriptorPaths[i]));
}

}  // namespace

std::vector<ModelFacts> readDirectoryFacts(const std::string& directory) {
  std::vector<std::string> seen;
  std::vector<ModelFacts> facts;
  for (const std::string& name : Host::models(directory)) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    const Host host(linkedInEntryPoints(), directory, name, "");
    facts.push_back(readModelFacts(host.reference(), host.model(), fileOf(host.model())));
  }
  return facts;
}

}  // namespace kxd
