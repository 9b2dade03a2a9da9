// Whole-file reads and writes for the tools. A write goes to a temporary
// file beside the target, which is renamed over the target only when every
// byte is on disk: a failed write leaves the target as it was.
#ifndef KXD_FORMAT_FILES_H
#define KXD_FORMAT_FILES_H

#include <string>

#include "format/bytes.h"

namespace kxd {

// Descriptors and sources are small; larger files are refused.
constexpr std::size_t kMaxInputFile = 64u << 20;

// Throws std::runtime_error "path: what went wrong".
Bytes readWholeFile(const std::string& path);
void writeFileAtomically(const std::string& path, const Bytes& bytes);

// The directory part of path ("" for a bare name).
std::string directoryOf(const std::string& path);

}  // namespace kxd

#endif
