// A driver instance for one model of a descriptor directory, made through
// the library's public entry points (kxdll_getModelList, kxdll_init). The
// model is named by its model name (in UTF-8 or in the descriptor's own
// bytes) or by its descriptor file's name without ".kxd" (that file's
// first model).
#ifndef KXD_SIMULATE_MODEL_INSTANCE_H
#define KXD_SIMULATE_MODEL_INSTANCE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kxdll/kxdll.h"

namespace kxsim {

class ModelInstance {
 public:
  // Null, and why in *error, when the directory cannot be listed, the
  // model is not in it, its instance cannot be made or its address field
  // cannot carry address.
  static std::unique_ptr<ModelInstance> open(const std::string& directory, const std::string& model,
                                             std::optional<std::int32_t> address,
                                             std::uint32_t context, SendFrameCallback sendFrame,
                                             ElementValueCallback setElementValue,
                                             std::string* error);
  ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  DriverInstance* instance() const { return instance_; }
  const DescriptorStore* store() const { return instance_->store; }
  // The model's name as the descriptor holds it.
  const std::string& modelName() const { return name_; }
  // Nothing when the model's address field carries address (or frames
  // carry none); else "address 999 is outside Pelco-D's range 0-255".
  std::optional<std::string> addressProblem(std::int64_t address) const;

 private:
  ModelInstance() = default;

  std::string name_;  // kxdll_init keeps the pointer, so it lives here
  DriverInstance* instance_ = nullptr;
};

// The parameter text that gives kxdll_init an address.
std::string addressParameter(std::int32_t address);

}  // namespace kxsim

#endif
