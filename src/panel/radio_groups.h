// The per-instance radio group table: which button command numbers form
// exclusive groups on the control panel. Filled while the capability
// document is built, read by panel events.
#ifndef KXDLL_PANEL_RADIO_GROUPS_H
#define KXDLL_PANEL_RADIO_GROUPS_H

#include <cstdint>

#include "kxdll/kxdll.h"

namespace kx {

struct RadioGroupEntry {
  std::int32_t commandNumber;
  std::uint32_t group;  // 1 to 8; 0 marks a free entry
};

constexpr int kRadioGroupEntries = 256;

}  // namespace kx

// Global, to match the name that the public header declares. Used entries
// are always an unbroken prefix: the first free entry ends them.
struct RadioGroupTable {
  kx::RadioGroupEntry entries[kx::kRadioGroupEntries];
};

namespace kx {

// Creates the instance's table when it has none, then stores the pair in
// the first free entry. A full table, or no memory for one, drops the pair.
void addRadioEntry(DriverInstance* instance, std::int32_t commandNumber, std::uint32_t group);

// Sets every other button of commandNumber's group to "0" through the
// host's element callback, in table order. Nothing when commandNumber has
// no entry or the instance has no table.
void resetRadioGroup(const DriverInstance* instance, std::int32_t commandNumber);

}  // namespace kx

#endif
