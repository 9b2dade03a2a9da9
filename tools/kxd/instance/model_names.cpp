// Matching a model by name, spelling or file, and model names for terminals.
#include "instance/model_names.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "format/text.h"

namespace kxd {

namespace {

constexpr std::size_t kExtensionLength = 4;  // ".kxd"

// Of several models with one name the first in the driver's order wins. The pointer leads into
// listed, which must outlive it.
const ListedModel* firstNamed(const std::vector<ListedModel>& listed, const std::string& name) {
  for (const ListedModel& m : listed)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace

std::string fileStem(const std::string& file) {
  // Cuts the last four characters whatever they are: "cam.kxd" gives "cam", while a name of four
  // or fewer gives an empty stem.
  return file.size() > kExtensionLength ? file.substr(0, file.size() - kExtensionLength) : "";
}

ModelMatch findModel(const std::vector<ListedModel>& listed, const std::string& asked) {
  ModelMatch match;
  if ((match.model = firstNamed(listed, asked)) != nullptr) return match;
  // Tried second, for names held in Latin-1: an "ü" typed as the bytes C3 BC is looked up as FC.
  if (const std::optional<std::string> bytes = utf8ToLatin1(asked))
    if ((match.model = firstNamed(listed, *bytes)) != nullptr) return match;
  for (const ListedModel& m : listed) {
    if (m.file.empty() || fileStem(m.file) != asked) continue;
    // Never null, as m itself is in listed. If a.kxd and b.kxd both hold "X", in that order,
    // asking "a" finds the model and asking "b" sets the problem.
    const ListedModel* opened = firstNamed(listed, m.name);
    if (opened == &m) {
      match.model = &m;
    } else {
      match.problem = m.file + " holds model '" + terminalText(m.name) + "', which " +
                      opened->file + " holds too, and the driver opens " + opened->file +
                      " for it; kxd check warns of such pairs";
    }
    return match;
  }
  return match;
}

std::string terminalText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Plain char may be signed; E9 would then be negative and pass for a control byte below.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out += escaped;
    } else {
      out += latin1ToUtf8(std::string(1, c));
    }
  }
  return out;
}

std::string quotedNames(const std::vector<ListedModel>& listed) {
  std::vector<std::string> seen;
  std::string s;
  for (const ListedModel& m : listed) {
    // Names A, B, A print as 'A', 'B'.
    if (std::find(seen.begin(), seen.end(), m.name) != seen.end()) continue;
    seen.push_back(m.name);
    s += (s.empty() ? "'" : ", '") + terminalText(m.name) + "'";
  }
  return s.empty() ? "no models" : s;
}

}  // namespace kxd
