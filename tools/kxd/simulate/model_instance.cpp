// Finding a model in a descriptor directory and making its instance.
#include "simulate/model_instance.h"

#include "descriptor/catalogue.h"
#include "driver/instance.h"
#include "format/address_range.h"
#include "format/directory.h"
#include "host/names.h"
#include "host/output.h"

namespace kxsim {

namespace {

// The file name without its directory and its extension.
std::string stem(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is looked for only in the file name, so "a.b/cam" gives "cam"; only the last extension
  // goes, so "x.1.kxd" gives "x.1".
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::string addressParameter(std::int32_t address) {
  return "<parameter name='address'>" + std::to_string(address) + "</parameter>";
}

// Each failure writes *error and returns null, so error must point to a string; success leaves
// that string alone.
std::unique_ptr<ModelInstance> ModelInstance::open(
    const std::string& path, const std::string& model, std::optional<std::int32_t> address,
    std::uint32_t context, SendFrameCallback sendFrame, ElementValueCallback setElementValue,
    std::string* error) {
  const std::string directory = kxd::tidyPath(path);
  if (std::optional<std::string> problem = kxd::descriptorDirectoryProblem(directory)) {
    *error = kxd::utf8OrLatin1(*problem);
    return nullptr;
  }
  std::vector<std::string> listed;
  for (const char** n = kxdll_getModelList(directory.c_str()); *n != nullptr; ++n)
    listed.push_back(*n);
  std::unique_ptr<ModelInstance> m(new ModelInstance());
  if (std::optional<std::string> found = kxd::findModelName(listed, model)) m->name_ = *found;
  // A model name wins over a file name, since paths are tried only when no listed name matched;
  // the loop stops at the first path whose stem equals model.
  if (const kx::ModelCatalogue* catalogue = kx::currentCatalogue(); m->name_.empty() && catalogue) {
    for (std::int32_t i = 0; i < catalogue->count && m->name_.empty(); ++i)
      if (stem(catalogue->descriptorPaths[i]) == model) m->name_ = catalogue->modelNames[i];
  }
  const std::string shownDirectory = kxd::utf8OrLatin1(directory);
  if (m->name_.empty()) {
    *error = "no model '" + kxd::utf8OrLatin1(model) + "' in " + shownDirectory + "; it holds:";
    if (listed.empty()) *error += " no models";
    for (const std::string& n : listed) *error += " '" + kxd::terminalText(n) + "'";
    return nullptr;
  }
  const std::string parameters = address ? addressParameter(*address) : "";
  // name_ must be settled before this call and left unchanged afterwards, as the instance holds a
  // pointer into it.
  m->instance_ = kxdll_init(context, m->name_.c_str(), parameters.c_str(), sendFrame,
                            setElementValue, directory.c_str());
  if (m->instance_ == nullptr) {
    *error = "cannot load model '" + kxd::terminalText(m->name_) + "' from " + shownDirectory;
    return nullptr;
  }
  // The range check reads the store of a loaded instance, so it cannot come earlier. Returning
  // null here destroys m, and its destructor then destroys the instance just made.
  if (address)
    if (std::optional<std::string> problem = m->addressProblem(*address)) {
      *error = *problem;
      return nullptr;
    }
  return m;
}

std::optional<std::string> ModelInstance::addressProblem(std::int64_t address) const {
  return kxd::addressProblem(instance_->store, name_, address);
}

// An open that gives up before kxdll_init succeeds also ends here, with instance_ still null.
ModelInstance::~ModelInstance() {
  kx::destroyInstance(instance_);
}

}  // namespace kxsim
