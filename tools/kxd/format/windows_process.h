// kxd.exe's text at the edges of the process, UTF-8 inside as on Linux:
// its arguments from the UTF-16 command line, and its output to a console
// as UTF-16. Windows only (format/windows/).
#ifndef KXD_FORMAT_WINDOWS_PROCESS_H
#define KXD_FORMAT_WINDOWS_PROCESS_H

#include <string>
#include <vector>

namespace kxd {

// The command line's arguments as UTF-8, the program's path first. Throws
// std::runtime_error naming the argument that is not Unicode text (one
// with a lone surrogate, which another program can pass).
std::vector<std::string> utf8Arguments();

// Where standard output or standard error is a console, std::cout (and
// std::cerr and std::clog) write to it as UTF-16 from here on, and are
// flushed and finished when the process exits; a file or a pipe gets the
// bytes as they are. Call once, before any output.
void writeConsoleAsUtf16();

}  // namespace kxd

#endif
