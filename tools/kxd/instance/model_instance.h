// The one way the tools open a driver instance: list the descriptor
// directory through a table of the driver's entry points, pick the model
// the user named (model_names.h says how), and have kxdll_init make the
// instance with the parameter text and the caller's callbacks. Host
// commands, kxd serve, simulate, drive and onvif all open theirs here.
#ifndef KXD_INSTANCE_MODEL_INSTANCE_H
#define KXD_INSTANCE_MODEL_INSTANCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instance/entry_points.h"
#include "instance/model_names.h"
#include "kxdll/kxdll.h"

namespace kxd {

// The driver gave no instance of a model it lists (its file went away or
// cannot be read, or memory ran out): exit code 2.
class NoInstance : public HostError {
 public:
  using HostError::HostError;
};

// The parameter text for kxdll_init: params, then the address parameter
// when an address is given (of several, the driver takes the last).
std::string parameterText(const std::string& params, std::optional<std::int64_t> address);

// What an instance is made with: the context the callbacks get back first.
struct InstanceCallbacks {
  std::uint32_t context = 0;
  SendFrameCallback sendFrame = nullptr;
  ElementValueCallback setElementValue = nullptr;
};

// The models of directory as driver lists them, each with its file, in
// the driver's order; the listing is the catalogue that driver's
// kxdll_init reads next. Throws HostError naming the directory when it
// cannot be listed (the driver would give an empty list instead), and
// DriverDisagreement when driver is not the linked-in one and lists other
// models than it.
std::vector<ListedModel> listModels(const EntryPoints& driver, const std::string& directory);

// The entry of listed that asked names (findModel's order). Throws
// HostError saying what directory lists when none is named.
ListedModel chooseModel(const std::vector<ListedModel>& listed, const std::string& directory,
                        const std::string& asked);

class ModelInstance {
 public:
  // listModels, chooseModel, then create. Throws as they do.
  static std::unique_ptr<ModelInstance> open(const EntryPoints& driver,
                                             const std::string& directory, const std::string& model,
                                             const std::string& parameters,
                                             const InstanceCallbacks& callbacks);
  // kxdll_init through driver for model, which listModels(driver,
  // directory) gave last. Throws NoInstance when the driver makes none.
  static std::unique_ptr<ModelInstance> create(const EntryPoints& driver,
                                               const std::string& directory,
                                               const ListedModel& model,
                                               const std::string& parameters,
                                               const InstanceCallbacks& callbacks);
  // Frees the instance where the table can (the linked-in driver); the
  // instances of kxdll.dll live until the process ends.
  ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  DriverInstance* instance() const { return instance_; }
  // The model's name as the descriptor holds it, and its file.
  const std::string& modelName() const { return model_.name; }
  const std::string& file() const { return model_.file; }

  // The fields below are read from the instance: the linked-in driver's only.
  const DescriptorStore* store() const;
  // Nothing when the model's address field carries address (or frames
  // carry none); else "address 999 is outside Pelco-D's range 0-255".
  std::optional<std::string> addressProblem(std::int64_t address) const;
  // Throws HostError with that message.
  void requireAddress(std::int64_t address) const;

 private:
  ModelInstance(const EntryPoints& driver, ListedModel model)
      : driver_(driver), model_(std::move(model)) {}

  const EntryPoints& driver_;
  ListedModel model_;  // kxdll_init keeps the pointer to its name
  DriverInstance* instance_ = nullptr;
};

}  // namespace kxd

#endif
