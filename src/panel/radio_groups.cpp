// Adding radio buttons to an instance's table and resetting the other
// buttons of a group. Resetting allocates nothing.
#include "panel/radio_groups.h"

#include "panel/text_writer.h"
#include "platform/memory.h"

namespace kx {

// Keeps pairs of button command and group for one instance and uses them to set the other buttons
// of a group to "0". Adding fills the table from the front and refuses group 0, because that value
// marks a free entry and is where resetting stops counting. Resetting looks up the button's group,
// then passes the group's other numbers to the host as text.
void addRadioEntry(DriverInstance* instance, std::int32_t commandNumber, std::uint32_t group) {
  if (instance == nullptr || group == 0) return;
  if (instance->radioGroups == nullptr) {
    instance->radioGroups = static_cast<RadioGroupTable*>(allocateZeroed(sizeof(RadioGroupTable)));
    if (instance->radioGroups == nullptr) return;
  }
  for (RadioGroupEntry& e : instance->radioGroups->entries) {
    if (e.group == 0) {
      e.commandNumber = commandNumber;
      e.group = group;
      return;
    }
  }
}

void resetRadioGroup(const DriverInstance* instance, std::int32_t commandNumber) {
  if (instance == nullptr || instance->radioGroups == nullptr) return;
  const RadioGroupEntry* entries = instance->radioGroups->entries;
  int used = 0;
  while (used < kRadioGroupEntries && entries[used].group != 0) ++used;
  std::uint32_t group = 0;
  // The first match decides: with pairs (5, 1), (6, 1), (5, 2), a reset for 5 takes group 1 and
  // reaches only button 6.
  for (int i = 0; i < used && group == 0; ++i)
    if (entries[i].commandNumber == commandNumber) group = entries[i].group;
  if (group == 0 || instance->setElementValue == nullptr) return;
  for (int i = 0; i < used; ++i) {
    if (entries[i].group != group || entries[i].commandNumber == commandNumber) continue;
    char id[16];
    TextWriter text(id, sizeof id);
    text.appendNumber(entries[i].commandNumber);  // always fits: at most 11 characters
    instance->setElementValue(instance->context, id, "0");
  }
}

}  // namespace kx
