// What the operating system gives the driver: descriptor directory listing,
// raw file reading and standard output. Nothing else in the core calls the
// system.
#ifndef KXDLL_PLATFORM_PLATFORM_H
#define KXDLL_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace kx {
namespace platform {

// Receives one file name of the listing, and whether the listing itself
// said that the entry is a regular file; returns false to stop it.
using DirectoryVisitor = bool (*)(void* context, const char* fileName, bool listedRegular);

// Lists the descriptor files of directory: names ending in ".kxd" (letter
// case ignored). Entries that are plainly not regular files are left out;
// openFile refuses the rest that are not (links to devices, say). POSIX lists them in byte order of
// their names; Windows in the order its listing gives. pattern is the listing's wildcard
// ("dir/*.kxd"), already checked to fit. Returns false when the listing cannot start (no such
// directory); visit is then never called.
bool listDescriptorFiles(const char* directory, const char* pattern, DirectoryVisitor visit,
                         void* context);

struct File;

// Opens a regular file for raw reading; null when it cannot be opened or is
// not a regular file (FIFOs and devices are refused without blocking).
// listedRegular: a directory listing has just said so, and the check of the
// opened file is left out (on POSIX it is a system call of its own, as dear
// as the read); the open never blocks either way.
File* openFile(const char* path, bool listedRegular = false);
// Reads up to capacity bytes; returns the count (0 at the end), -1 on error.
std::int32_t readFile(File* file, std::uint8_t* buffer, std::int32_t capacity);
void closeFile(File* file);

// Reads from the start of the file until capacity bytes or the end; returns
// the count read, or -1 when the file cannot be opened.
std::int32_t readFileHead(const char* path, std::uint8_t* buffer, std::int32_t capacity);

// Writes text to the process's standard output; with flush, sends what
// was written on (one system call for pieces written together).
void writeStandardOutput(const char* text, std::size_t length, bool flush = true);

}  // namespace platform
}  // namespace kx

#endif
