// Checks of radio buttons and button runs: each radio button's event is
// sent to an instance that registered the panel, and the elements that the
// driver resets are compared with the button's group.
#include <map>
#include <set>

#include "check/checks.h"
#include "check/document.h"
#include "check/probe.h"
#include "panel/element.h"
#include "panel/radio_groups.h"

namespace kxd {

namespace {

struct Radio {
  const DocumentUnit* unit;
  int group;
  bool registered;
  std::int32_t number = 0;  // the command number the driver registered it under
};

int groupOf(const DocumentUnit& u) {
  kx::PanelElement e;
  if (!u.element || u.record == nullptr || !kx::readElement(u.record->record, e)) return 0;
  return static_cast<int>(e.radioGroup());
}

bool isIndexedId(const std::string& id) {
  return id.compare(0, 4, "ind-") == 0;
}

// The number a "N:C" id sends and under which its button is reset.
std::string numberOf(const std::string& id) {
  return id.substr(0, id.find(':'));
}

std::string joined(const std::vector<std::string>& ids) {
  std::string s;
  for (const std::string& id : ids) s += (s.empty() ? "" : ", ") + id;
  return s;
}

// The ids of the elements that pressing id makes the driver reset.
std::vector<std::string> resetsOf(ProbeInstance& probe, const std::string& id) {
  kxdll_handleEvent(probe.get(), id.c_str(), "1");
  std::vector<std::string> ids;
  for (const Effect& e : probe.recorder().take())
    if (e.kind == Effect::Kind::set) ids.push_back(e.id);
  return ids;
}

void checkEvent(const Subject& s, ProbeInstance& probe, const Radio& r,
                const std::vector<Radio>& radios, Findings& out) {
  const std::string& id = r.unit->id;
  const Location at = s.at(*r.unit->record);
  const std::string group = "group " + std::to_string(r.group);
  std::vector<const Radio*> others;
  for (const Radio& o : radios)
    if (&o != &r && o.group == r.group && o.registered) others.push_back(&o);
  if (others.empty()) {
    out.warning(at, "radio-alone",
                "radio button " + id + " is the only one of " + group +
                    ": pressing it never resets anything");
    return;
  }
  if (isIndexedId(id)) {
    out.error(at, "radio-never-resets",
              "radio button " + id + " follows the value field of command " + id.substr(4) +
                  ": its events run that command and never reset the other buttons of " + group);
    return;
  }
  const std::vector<std::string> resets = resetsOf(probe, id);
  std::set<std::string> reset(resets.begin(), resets.end());
  std::set<std::string> members;
  std::vector<std::string> missing;  // "t.yaml:5:5 (0:1)"
  for (const Radio* o : others) {
    members.insert(std::to_string(o->number));
    // Hosts find a reset element by the number its id starts with; buttons
    // whose ids have none are reported at those buttons.
    if (isIndexedId(o->unit->id) || o->unit->id == "0:0") continue;
    if (!reset.count(numberOf(o->unit->id)))
      missing.push_back(formatLocation(s.at(*o->unit->record)) + " (" + o->unit->id + ")");
  }
  std::vector<std::string> stray;
  for (const std::string& n : reset)
    if (!members.count(n)) stray.push_back(n);
  if (!missing.empty())
    out.error(at, "radio-never-resets",
              "pressing radio button " + id + " never resets the " + group + " radio button" +
                  (missing.size() == 1 ? " at " : "s at ") + joined(missing));
  if (!stray.empty()) {
    // The driver resets the group of the first entry with the pressed number.
    int owner = 0;
    for (const Radio& o : radios)
      if (owner == 0 && o.registered && o.number == r.number) owner = o.group;
    out.error(at, "radio-wrong-group",
              "pressing radio button " + id + " of " + group + " resets the element" +
                  (stray.size() == 1 ? " numbered " : "s numbered ") + joined(stray) +
                  " of group " + std::to_string(owner) + ": an earlier radio button of group " +
                  std::to_string(owner) + " has the same command number");
  }
}

}  // namespace

void checkRadioButtons(const Subject& s, Findings& out) {
  DocumentLayout d = layoutDocument(s);
  std::vector<Radio> radios;
  for (const DocumentUnit& u : d.units) {
    const int group = groupOf(u);
    if (group == 0) continue;
    const bool registered = radios.size() < static_cast<std::size_t>(kx::kRadioGroupEntries);
    radios.push_back({&u, group, registered});
    if (radios.size() == static_cast<std::size_t>(kx::kRadioGroupEntries) + 1)
      out.error(s.at(*u.record), "radio-overflow",
                "radio button number 257: the driver registers only the first 256, so from this "
                "one on no radio button is ever reset");
  }
  ProbeInstance probe(s.loaded());
  probe.capabilities();  // registers the radio buttons
  probe.recorder().take();
  const RadioGroupTable* table = probe.get()->radioGroups;
  for (std::size_t i = 0; i < radios.size() && radios[i].registered && table != nullptr; ++i)
    radios[i].number = table->entries[i].commandNumber;
  for (const Radio& r : radios) {
    if (!r.registered) continue;
    if (r.unit->id == "0:0") {
      out.error(s.at(*r.unit->record), "radio-before-buttons",
                "radio button before any button record: its id 0:0 names no button command of "
                "its own, and no event finds its group entry");
      continue;
    }
    checkEvent(s, probe, r, radios, out);
  }
}

void checkSharedRuns(const Subject& s, Findings& out) {
  DocumentLayout d = layoutDocument(s);
  std::map<std::string, const DocumentUnit*> first;
  for (const DocumentUnit& u : d.units) {
    if (!u.element || u.record == nullptr || isIndexedId(u.id)) continue;
    const std::size_t colon = u.id.find(':');
    if (colon == std::string::npos || u.id.substr(colon + 1) == "0") continue;  // images, 0:0
    auto [it, added] = first.emplace(u.id, &u);
    if (added) continue;
    out.warning(s.at(*u.record), "shared-run",
                "this element has the id " + u.id + " of the element at " +
                    formatLocation(s.at(*it->second->record)) +
                    ": both follow the same run of button records, so both send command " +
                    numberOf(u.id));
  }
}

}  // namespace kxd
