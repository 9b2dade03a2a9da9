// The checks in the order they run: framing first, then names, fields,
// frames, moves and the panel.
#include "check/checks.h"

namespace kxd {

const std::vector<CheckEntry>& checkTable() {
  static const std::vector<CheckEntry> table = {
      {"framing", checkFraming},
      {"file size", checkFileSize},
      {"unknown tags", checkUnknownTags},
      {"short payloads", checkShortPayloads},
      {"ignored records", checkIgnoredRecords},
      {"model names", checkModelNames},
      {"settings", checkSettings},
      {"value fields", checkValueFields},
      {"address field", checkAddressField},
      {"axis fields", checkAxisFields},
      {"frame lengths", checkFrameLengths},
      {"empty frames", checkEmptyFrames},
      {"template pairs", checkTemplatePairs},
      {"template axes", checkTemplateAxes},
      {"move stops", checkMoveStops},
      {"document size", checkDocumentSize},
      {"document texts", checkDocumentTexts},
      {"text lengths", checkTextLengths},
      {"element texts", checkElementTexts},
      {"element content", checkElementContent},
      {"radio buttons", checkRadioButtons},
      {"shared runs", checkSharedRuns},
  };
  return table;
}

}  // namespace kxd
