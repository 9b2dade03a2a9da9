// Listing a descriptor directory through a driver's table, picking the
// model and making its instance.
#include "instance/model_instance.h"

#include <cassert>

#include "descriptor/catalogue.h"
#include "format/address_range.h"
#include "format/directory.h"
#include "format/files.h"
#include "format/text.h"

namespace kxd {

namespace {

// A null list and a list whose first entry is null both end the loop at once and come back as no
// names. The names are copied, so the result does not lean on the driver's array.
std::vector<std::string> namesOf(const EntryPoints& driver, const std::string& path) {
  std::vector<std::string> names;
  for (const char** n = driver.getModelList(path.c_str()); n != nullptr && *n != nullptr; ++n)
    names.push_back(*n);
  return names;
}

// The file stays empty here; listModels fills it in from the catalogue, and its disagreement
// message needs only the names.
std::vector<ListedModel> entries(const std::vector<std::string>& names) {
  std::vector<ListedModel> listed;
  for (const std::string& n : names) listed.push_back({n, ""});
  return listed;
}

}  // namespace

std::string parameterText(const std::string& params, std::optional<std::int64_t> address) {
  std::string text = params;
  // The test is for presence, not value, so address 0 is still written. It goes last because
  // params may already hold an address, and the last one wins.
  if (address) text += "<parameter name='address'>" + std::to_string(*address) + "</parameter>";
  return text;
}

std::vector<ListedModel> listModels(const EntryPoints& driver, const std::string& directory) {
  const std::string dir = tidyPath(directory);
  if (std::optional<std::string> problem = descriptorDirectoryProblem(dir))
    throw HostError(utf8OrLatin1(*problem));
  const std::string path = driverPath(dir);
  const std::vector<std::string> names = namesOf(driver, path);
  // The files come from the linked-in driver's catalogue, which another
  // table's driver must list alike.
  const EntryPoints& own = linkedInEntryPoints();
  // This second listing does two jobs: it gives the names to compare, and it makes the linked-in
  // catalogue, read below for the files, that of this same directory. When driver is the linked-in
  // one, the call above has done so already.
  if (!driver.linkedIn) {
    const std::vector<std::string> ownNames = namesOf(own, path);
    // Order, count and repeats must agree too: A, B against B, A throws. The loop below pairs
    // names with files by position alone, so a different order would give a model the wrong file.
    if (ownNames != names)
      throw disagreement(driver, "kxdll_getModelList", quotedNames(entries(names)),
                         quotedNames(entries(ownNames)));
  }
  std::vector<ListedModel> listed = entries(names);
  const kx::ModelCatalogue* catalogue = kx::currentCatalogue();
  // Entry i of the catalogue belongs to name i. With no catalogue, or one shorter than the list,
  // the remaining files stay empty; findModel then matches those entries by name only.
  for (std::size_t i = 0;
       catalogue != nullptr && i < listed.size() && i < static_cast<std::size_t>(catalogue->count);
       ++i)
    listed[i].file = baseNameOf(fromLibraryPath(catalogue->descriptorPaths[i]));
  return listed;
}

ListedModel chooseModel(const std::vector<ListedModel>& listed, const std::string& directory,
                        const std::string& asked) {
  const ModelMatch match = findModel(listed, asked);
  // Returned as a copy, since match.model points into listed.
  if (match.model != nullptr) return *match.model;
  const std::string dir = utf8OrLatin1(tidyPath(directory));
  // A set problem means that asked did name a file, but one the driver would not open for that
  // model, so the message differs from that for an unknown name.
  if (!match.problem.empty())
    throw HostError("model '" + utf8OrLatin1(asked) + "' in " + dir + ": " + match.problem);
  throw HostError(
      "model '" + utf8OrLatin1(asked) + "' is not in " + dir +
      (listed.empty() ? ", which lists no models" : ", which lists " + quotedNames(listed)));
}

std::unique_ptr<ModelInstance> ModelInstance::open(const EntryPoints& driver,
                                                   const std::string& directory,
                                                   const std::string& model,
                                                   const std::string& parameters,
                                                   const InstanceCallbacks& callbacks) {
  const std::vector<ListedModel> listed = listModels(driver, directory);
  return create(driver, directory, chooseModel(listed, directory, model), parameters, callbacks);
}

std::unique_ptr<ModelInstance> ModelInstance::create(const EntryPoints& driver,
                                                     const std::string& directory,
                                                     const ListedModel& model,
                                                     const std::string& parameters,
                                                     const InstanceCallbacks& callbacks) {
  const std::string dir = tidyPath(directory);
  // The object comes before the instance because the driver keeps the pointer to the name: it must
  // be that of m's own model_, not of the caller's model, which in open is a temporary.
  std::unique_ptr<ModelInstance> m(new ModelInstance(driver, model));
  m->instance_ =
      driver.init(callbacks.context, m->model_.name.c_str(), parameters.c_str(),
                  callbacks.sendFrame, callbacks.setElementValue, driverPath(dir).c_str());
  if (m->instance_ == nullptr)
    throw NoInstance("the driver made no instance of model '" + terminalText(model.name) +
                     "' from " + utf8OrLatin1(dir) +
                     (model.file.empty() ? "" : "/" + utf8OrLatin1(model.file)));
  return m;
}

ModelInstance::~ModelInstance() {
  // The body runs before the members are destroyed, so the name the instance points to is still
  // there while destroy works.
  if (driver_.destroy != nullptr) driver_.destroy(instance_);
}

const DescriptorStore* ModelInstance::store() const {
  // The caller must have opened this through a table with linkedIn set; the assert is gone where
  // NDEBUG is defined.
  assert(driver_.linkedIn);
  return instance_->store;
}

std::optional<std::string> ModelInstance::addressProblem(std::int64_t address) const {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function.
  return kxd::addressProblem(store(), model_.name, address);
}

// Goes through store(), so it too is for linked-in instances only.
void ModelInstance::requireAddress(std::int64_t address) const {
  if (std::optional<std::string> problem = addressProblem(address)) throw HostError(*problem);
}

}  // namespace kxd
