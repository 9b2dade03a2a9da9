// Panel test helpers.
#include "panel_support.h"

#include "descriptor/store.h"
#include "driver/instance.h"
#include "panel/radio_groups.h"
#include "platform/memory.h"

namespace kxtest {

const char* const kEmptyHead = "<caps><presetRange>1-0</presetRange><supports />";

InstancePtr panelInstance(const Bytes& descriptor, std::uint32_t context) {
  return InstancePtr(kx::createInstance(
      kx::buildStore(descriptor.data(), static_cast<std::int32_t>(descriptor.size())), "Panel",
      context, recordFrame, recordValue));
}

Bytes element(int first, int second, int flags, int kind, const std::string& text) {
  Bytes payload{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(kind)};
  for (char c : text) payload.push_back(static_cast<std::uint8_t>(c));
  return rec(10, payload);
}

std::string emptyHeadDocument(const std::string& walk) {
  return std::string(kEmptyHead) + walk + "</caps>";
}

std::vector<std::pair<std::int32_t, std::uint32_t>> radioEntries(const DriverInstance* instance) {
  std::vector<std::pair<std::int32_t, std::uint32_t>> out;
  if (instance->radioGroups == nullptr) return out;
  for (const kx::RadioGroupEntry& e : instance->radioGroups->entries) {
    if (e.group == 0) break;
    out.emplace_back(e.commandNumber, e.group);
  }
  return out;
}

}  // namespace kxtest
