// What kxd check says of each model besides its findings: the names that the
// model list shows for a file, and the addresses that the model's frames
// carry.
#ifndef KXD_CHECK_SUMMARY_H
#define KXD_CHECK_SUMMARY_H

#include <optional>
#include <string>
#include <vector>

#include "check/finding.h"
#include "check/subject.h"

namespace kxd {

// One name of the head run of tag-0 records, as the model list reads it,
// and where it stands.
struct NamedModel {
  std::string name;  // descriptor text: single bytes
  Location at;
};
std::vector<NamedModel> modelNamesOf(const Subject& s);

struct ModelSummary {
  std::string file;
  std::string name;           // descriptor text: single bytes
  bool addressField = false;  // the descriptor has a tag-64 record
  // "0-255"; none when the frames carry no address.
  std::optional<std::string> addressRange;
};

// One summary per model name of the subject.
void summariseModels(const Subject& s, std::vector<ModelSummary>& out);

// "model 'Pelco-D' in cams/pelco-d.kxd: addresses 0-255"
std::string formatModelSummary(const ModelSummary& m);

}  // namespace kxd

#endif
