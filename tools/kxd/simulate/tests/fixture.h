// Descriptors for the simulator's tests, written in the YAML source format
// and compiled in-process, and a few small helpers shared by the tests.
#ifndef KXD_SIMULATE_TESTS_FIXTURE_H
#define KXD_SIMULATE_TESTS_FIXTURE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "descriptor/store.h"
#include "format/bytes.h"
#include "instance/model_instance.h"

namespace kxsimtest {

struct StoreDeleter {
  void operator()(DescriptorStore* store) const { kx::destroyStore(store); }
};
using StorePtr = std::unique_ptr<DescriptorStore, StoreDeleter>;

// The store of a descriptor source (a "records:" document).
StorePtr storeFromSource(const std::string& source);
// A directory holding every source of sources.h compiled to STEM.kxd,
// made on first use and removed when the process ends.
const std::string& fixtureDirectory();
// The instance kxd simulate and drive open: model of directory, given the
// address when there is one. Null, and why in *error, when the model is
// not there or its address field cannot carry address.
std::unique_ptr<kxd::ModelInstance> openModel(const std::string& directory,
                                              const std::string& model,
                                              std::optional<std::int32_t> address,
                                              const kxd::InstanceCallbacks& callbacks,
                                              std::string* error);
// Hex pairs ("FF 01 00") to bytes; throws on bad text.
kxd::Bytes hex(const std::string& text);

}  // namespace kxsimtest

#endif
