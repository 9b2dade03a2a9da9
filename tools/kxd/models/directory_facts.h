// The facts of every model a descriptor directory lists, each read from an
// instance the driver made for it, as a host would get one.
#ifndef KXD_MODELS_DIRECTORY_FACTS_H
#define KXD_MODELS_DIRECTORY_FACTS_H

#include <string>
#include <vector>

#include "models/model_facts.h"

namespace kxd {

// In the order kxdll_getModelList gives, a name listed twice once (the
// driver opens its first file). Throws HostError when the directory cannot
// be listed or a listed model gives no instance.
std::vector<ModelFacts> readDirectoryFacts(const std::string& directory);

}  // namespace kxd

#endif
