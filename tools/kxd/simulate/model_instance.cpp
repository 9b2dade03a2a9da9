// Finding a model in a descriptor directory and making its instance.
#include "simulate/model_instance.h"

#include "descriptor/catalogue.h"
#include "driver/instance.h"

namespace kxsim {

namespace {

// The file name without its directory and its extension.
std::string stem(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string addressParameter(std::int32_t address) {
  return "<parameter name='address'>" + std::to_string(address) + "</parameter>";
}

std::unique_ptr<ModelInstance> ModelInstance::open(
    const std::string& directory, const std::string& model, std::optional<std::int32_t> address,
    std::uint32_t context, SendFrameCallback sendFrame, ElementValueCallback setElementValue,
    std::string* error) {
  const char** names = kxdll_getModelList(directory.c_str());
  std::unique_ptr<ModelInstance> m(new ModelInstance());
  for (const char** n = names; *n != nullptr && m->name_.empty(); ++n)
    if (model == *n) m->name_ = *n;
  if (const kx::ModelCatalogue* catalogue = kx::currentCatalogue(); m->name_.empty() && catalogue) {
    for (std::int32_t i = 0; i < catalogue->count && m->name_.empty(); ++i)
      if (stem(catalogue->descriptorPaths[i]) == model) m->name_ = catalogue->modelNames[i];
  }
  if (m->name_.empty()) {
    *error = "no model '" + model + "' in " + directory + "; it holds:";
    if (*names == nullptr) *error += " no models";
    for (const char** n = names; *n != nullptr; ++n) *error += std::string(" '") + *n + "'";
    return nullptr;
  }
  const std::string parameters = address ? addressParameter(*address) : "";
  m->instance_ = kxdll_init(context, m->name_.c_str(), parameters.c_str(), sendFrame,
                            setElementValue, directory.c_str());
  if (m->instance_ == nullptr) {
    *error = "cannot load model '" + m->name_ + "' from " + directory;
    return nullptr;
  }
  return m;
}

ModelInstance::~ModelInstance() {
  kx::destroyInstance(instance_);
}

}  // namespace kxsim
