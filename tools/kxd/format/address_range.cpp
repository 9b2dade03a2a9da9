// Address ranges as the tools print them, from the driver's own rule.
#include "format/address_range.h"

#include <climits>

#include "encoding/address_field.h"
#include "format/text.h"

namespace kxd {

std::optional<std::string> addressRangeText(const DescriptorStore* store) {
  std::int32_t first = 0, last = 0;
  if (!kx::addressRange(store, &first, &last)) return std::nullopt;
  return std::to_string(first) + "-" + std::to_string(last);
}

std::optional<std::string> addressProblem(const DescriptorStore* store, const std::string& model,
                                          std::int64_t address) {
  const bool representable = address >= INT32_MIN && address <= INT32_MAX;
  if (representable && kx::addressFits(store, static_cast<std::int32_t>(address)))
    return std::nullopt;
  const std::optional<std::string> range = addressRangeText(store);
  if (!range) return std::nullopt;  // frames carry no address: any address sends alike
  return "address " + std::to_string(address) + " is outside " + latin1ToUtf8(model) + "'s range " +
         *range;
}

}  // namespace kxd
