// Whole-file reads and writes for the tools, and the paths they take. Reads
// take regular files only, opened without blocking, as the library's own
// scan does: a FIFO or a device named as an input neither hangs a tool nor
// floods its memory. A write goes to a temporary file beside the target,
// which is renamed over the target only when every byte is on disk: a
// failed write leaves the target as it was.
#ifndef KXD_FORMAT_FILES_H
#define KXD_FORMAT_FILES_H

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "format/bytes.h"

namespace kxd {

// Descriptors and sources are small; larger files are refused.
constexpr std::size_t kMaxInputFile = 64u << 20;

// A file that cannot be read: what() is "path: reason".
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& path, const std::string& reason);
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// The bytes of the regular file at path, at most limit of them; throws
// FileError for anything else (no such file, a FIFO, a directory, a device,
// a file larger than limit).
Bytes readWholeFile(const std::string& path, std::size_t limit = kMaxInputFile);
// Throws std::runtime_error "path: what went wrong".
void writeFileAtomically(const std::string& path, const Bytes& bytes);

// Path resolution: the absolute path with every link and "." resolved;
// false with errno set when there is none (a missing file).
bool resolvePath(const std::string& path, std::string* out);

// The tools' paths are UTF-8 on every platform. The path as std::filesystem
// takes it: on Windows made from the UTF-16 of the text, as a narrow
// string there would be read in the ANSI code page. Throws FileError when
// the text is not UTF-8 (on Windows; elsewhere the bytes are the name).
std::filesystem::path fileSystemPath(const std::string& path);
// A path from std::filesystem as the tools' text.
std::string pathText(const std::filesystem::path& path);

// The path as the driver's narrow file calls take it. On Windows they read
// the ANSI code page: the path in it when every character has a byte there,
// else its short (8.3) form where that has; throws FileError when neither
// names it. Elsewhere the path itself.
std::string libraryPath(const std::string& path);
// A name that the driver's listing gave, in that same narrow form, as the
// tools' text.
std::string fromLibraryPath(const std::string& name);

// The running program's own file, links resolved, as the tools' text; ""
// when the system does not say (no /proc, a name UTF-8 cannot carry).
std::string ownProgramPath();

// '/', and on Windows also '\'.
bool isPathSeparator(char c);
// "/x", and on Windows also "\x" and "C:..." (a drive's own paths).
bool isAbsolutePath(const std::string& path);
// The part of path after its directory ("x.kxd" for "cams/x.kxd").
std::string baseNameOf(const std::string& path);
// The directory part of path ("" for a bare name).
std::string directoryOf(const std::string& path);
// name inside dir, with one slash between them whatever dir ends with; name
// alone when dir is empty.
std::string joinPath(const std::string& dir, const std::string& name);
// path with every run of slashes written as one ("cams//x.kxd" is
// "cams/x.kxd") and a trailing slash dropped ("/" stays), as the tools
// print paths.
std::string tidyPath(const std::string& path);

}  // namespace kxd

#endif
