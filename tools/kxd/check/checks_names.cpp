// Checks of the model name records: the catalogue lists only the names of
// the run of short-form tag-0 records at the head of a file.
#include "check/checks.h"

namespace kxd {

namespace {

constexpr std::uint32_t kNameLimit = 127;

}  // namespace

void checkModelNames(const Subject& s, Findings& out) {
  bool head = true;
  bool named = false;
  for (const SubjectRecord& r : s.records()) {
    if (r.tag() != 0) {
      head = false;
      continue;
    }
    const std::uint32_t length = r.payload().textLength();
    if (!head) {
      out.error(s.at(r), "name-not-at-head",
                "model name '" + shown(textOf(r.payload())) +
                    "' stands after other records: the model list reads only the names at the "
                    "head of the file and never shows this one");
      continue;
    }
    named = true;
    if (length > kNameLimit) {
      out.error(s.at(r), "name-too-long",
                "model name of " + std::to_string(length) + " bytes: names are at most 127");
    } else if (r.record.headerSize == 4) {
      out.error(s.at(r), "name-header",
                "model name record in the long header form: the model list reads name records "
                "in the short form only and would list a wrong name");
    } else if (length == 0) {
      out.warning(s.at(r), "empty-name", "empty model name: the model list shows an empty entry");
    }
  }
  if (!named)
    out.error(s.records().empty() ? s.whole() : s.at(s.records().front()), "no-name",
              "the file names no model: it does not open with a model name record (tag 0), so "
              "the model list never shows it");
}

}  // namespace kxd
