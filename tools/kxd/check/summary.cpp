// Model summaries, with the address range in the words every tool uses.
#include "check/summary.h"

#include "check/checks.h"
#include "descriptor/address_field.h"
#include "format/address_range.h"
#include "format/decode.h"
#include "format/text.h"

namespace kxd {

namespace {

// Names are at most 127 bytes: shown whole.
constexpr std::size_t kNameShown = 127;

}  // namespace

std::vector<NamedModel> modelNamesOf(const Subject& s) {
  std::vector<NamedModel> names;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() != 0) break;
    const Bytes text = toBytes(textOf(r.payload()));
    names.push_back({std::string(text.begin(), text.end()), s.at(r)});
  }
  return names;
}

void summariseModels(const Subject& s, std::vector<ModelSummary>& out) {
  const bool field = kx::readAddressField(s.store()).present;
  const std::optional<std::string> range = addressRangeText(s.store());
  for (const NamedModel& n : modelNamesOf(s)) out.push_back({s.file(), n.name, field, range});
}

std::string formatModelSummary(const ModelSummary& m) {
  const Bytes name(m.name.begin(), m.name.end());
  std::string line =
      "model '" +
      shown(kx::ByteView(name.data(), static_cast<std::uint32_t>(name.size())), kNameShown) +
      "' in " + terminalPath(m.file) + ": ";
  if (m.addressRange) return line + "addresses " + *m.addressRange;
  if (m.addressField)
    return line + "its address field makes no address mask, so frames carry no device address";
  return line + "no address field, so frames carry no device address";
}

}  // namespace kxd
