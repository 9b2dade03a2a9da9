// The image file that an element's `file:` names: a regular file inside the
// source's folder, no larger than an element record can carry. Anything
// else is refused, so a source cannot embed files from elsewhere, hang the
// compiler on a FIFO or exhaust its memory through a device.
#ifndef KXD_FORMAT_ELEMENT_FILE_H
#define KXD_FORMAT_ELEMENT_FILE_H

#include <cstddef>
#include <string>

#include "format/bytes.h"
#include "format/encode.h"
#include "panel/element.h"

namespace kxd {

// The largest payload the long header form states, less the element's own
// four bytes before its image bytes.
constexpr std::size_t kMaxElementFile = kMaxPayload - kx::kElementHeadSize;

// The bytes of the file name (as the source wrote it) in folder ("" for the
// working directory). Throws std::runtime_error with the reason, which does
// not repeat the name: an empty or absolute name, a name with a ".."
// component, a file whose real place is outside folder, one that cannot be
// read or is not a regular file, one larger than kMaxElementFile.
Bytes readElementFile(const std::string& folder, const std::string& name);

}  // namespace kxd

#endif
