// The capability document as the driver's panel code builds it, split into
// its units (one element or aux text each), each element known by the id
// that the driver gives it and the record it came from.
#ifndef KXD_CHECK_DOCUMENT_H
#define KXD_CHECK_DOCUMENT_H

#include <string>
#include <vector>

#include "check/subject.h"

namespace kxd {

struct DocumentUnit {
  bool element = false;                   // else an aux text piece
  std::string text;                       // as it stands in the document
  std::string id;                         // an element's id
  const SubjectRecord* record = nullptr;  // an element's record
};

struct DocumentLayout {
  std::string real;                 // what kxdll_getCapabilities returns
  std::string full;                 // the same document without the buffer's limit
  std::size_t headLength = 0;       // characters before the first unit
  std::vector<DocumentUnit> units;  // in document order
  std::size_t unitsInReal = 0;      // the first units, those the real document holds
};

DocumentLayout layoutDocument(const Subject& s);

}  // namespace kxd

#endif
