// Names as the command line gives them: a descriptor directory's path, and
// a model named in the terminal's UTF-8 or in the descriptor's own bytes
// (model names are single bytes, read as Latin-1).
#ifndef KXD_HOST_NAMES_H
#define KXD_HOST_NAMES_H

#include <optional>
#include <string>
#include <vector>

#include "format/files.h"  // tidyPath, for the callers of these names

namespace kxd {

// The model name, as the directory lists it, that asked names: the same
// bytes, or the UTF-8 spelling of a name with bytes 80 to FF ("Caméra" for
// the stored "Cam\xE9ra"). Nothing when no listed name matches.
std::optional<std::string> findModelName(const std::vector<std::string>& listed,
                                         const std::string& asked);

}  // namespace kxd

#endif
