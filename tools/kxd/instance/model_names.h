// Models as the command line and the services name them: by the name the
// descriptor holds, by its UTF-8 spelling, or by the descriptor file's
// name without ".kxd"; and model names as a terminal may show them.
#ifndef KXD_INSTANCE_MODEL_NAMES_H
#define KXD_INSTANCE_MODEL_NAMES_H

#include <string>
#include <vector>

namespace kxd {

// One entry of a directory's catalogue, in the driver's order (files by
// name, each file's models in its own order).
struct ListedModel {
  std::string name;  // as the descriptor holds it: single bytes, read as Latin-1
  std::string file;  // the descriptor file's name: "pelco-d.kxd"
};

// The file's name without its extension, any letter case: "pelco-d".
std::string fileStem(const std::string& file);

struct ModelMatch {
  // The entry asked names, or null.
  const ListedModel* model = nullptr;
  // Why a model a file stem names cannot be had (model is null then): an
  // earlier file names that model too, and kxdll_init opens the first.
  std::string problem;
};

// The model asked names, trying in this order and taking the first that
// matches:
//   1. a model name with the same bytes;
//   2. a model name whose UTF-8 spelling asked is ("Caméra" for the stored
//      "Cam\xE9ra");
//   3. a descriptor file's name without ".kxd" ("pelco-d"): that file's
//      first model.
// Within one rule the first entry in the listed order counts, which is
// also the file kxdll_init opens for a name that several files hold.
ModelMatch findModel(const std::vector<ListedModel>& listed, const std::string& asked);

// A descriptor text for a terminal: its Latin-1 characters in UTF-8, and
// control characters (00 to 1F, 7F to 9F) escaped as kxd check shows them
// (\x1B), so that no descriptor can put a terminal escape on screen.
std::string terminalText(const std::string& text);

// "'Pelco-D', 'VISCA'", or "no models": each name once, as terminalText
// shows it.
std::string quotedNames(const std::vector<ListedModel>& listed);

}  // namespace kxd

#endif
