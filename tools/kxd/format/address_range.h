// The addresses a model's address field carries, in the words every tool
// uses: "0-255" for the range, and the message that refuses an address
// outside it.
#ifndef KXD_FORMAT_ADDRESS_RANGE_H
#define KXD_FORMAT_ADDRESS_RANGE_H

#include <cstdint>
#include <optional>
#include <string>

#include "descriptor/store.h"

namespace kxd {

// "FIRST-LAST", or nothing when the model's frames carry no address.
std::optional<std::string> addressRangeText(const DescriptorStore* store);

// Nothing when the address field carries address (or the model has none);
// otherwise "address 999 is outside Pelco-D's range 0-255". model is the
// descriptor's own text (single bytes).
std::optional<std::string> addressProblem(const DescriptorStore* store, const std::string& model,
                                          std::int64_t address);

}  // namespace kxd

#endif
