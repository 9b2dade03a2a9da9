// A descriptor as text, one line per record: offset, tag, tag name, header
// form, payload length and the decoded fields, read with the driver's own
// record framing so that a cut record shows as the driver sees it.
#ifndef KXD_FORMAT_DUMP_H
#define KXD_FORMAT_DUMP_H

#include <string>

#include "format/bytes.h"

namespace kxd {

std::string dumpDescriptor(const Bytes& bytes);

}  // namespace kxd

#endif
