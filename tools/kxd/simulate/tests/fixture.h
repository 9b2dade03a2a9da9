// Descriptors for the simulator's tests, written in the YAML source format
// and compiled in-process, and a few small helpers shared by the tests.
#ifndef KXD_SIMULATE_TESTS_FIXTURE_H
#define KXD_SIMULATE_TESTS_FIXTURE_H

#include <memory>
#include <string>

#include "descriptor/store.h"
#include "format/bytes.h"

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
// Hex pairs ("FF 01 00") to bytes; throws on bad text.
kxd::Bytes hex(const std::string& text);

}  // namespace kxsimtest

#endif
