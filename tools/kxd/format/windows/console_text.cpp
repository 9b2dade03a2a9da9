// Output to a Windows console as UTF-16 through WriteConsoleW: the bytes
// written to a console are read in its code page (437 or 850, say), not as
// UTF-8, and changing the code page would outlive kxd.exe in the console.
// Bytes that are not UTF-8 show as U+FFFD: the tools make every descriptor
// text UTF-8 (Latin-1 bytes as their characters, other bytes as \xHH)
// before printing it, so such bytes are a cut or broken text, not text in
// some other encoding to be guessed at.
#include <io.h>
#include <windows.h>

#include <iostream>
#include <memory>
#include <vector>

#include "format/utf16_output.h"
#include "format/windows_process.h"

namespace kxd {

namespace {

bool isConsole(int fd) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

// The descriptor's handle at each write, not one kept from the start:
// StdoutMuted puts another handle under descriptor 1 and back.
bool writeConsole(int fd, const char16_t* text, std::size_t size) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  while (size > 0) {
    // Parts of a bounded size, never between the halves of a pair.
    DWORD part = size > 8192 ? 8192 : static_cast<DWORD>(size);
    if (part < size && text[part - 1] >= 0xD800 && text[part - 1] <= 0xDBFF) --part;
    DWORD written = 0;
    if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text), part, &written, nullptr) ||
        written == 0)
      return false;
    text += written;
    size -= written;
  }
  return true;
}

// Flushes and finishes the console's streams, and gives them back their own
// buffers, when the process exits: a return from main and exit() alike run
// the destructors of static objects, this one's before the standard
// streams' last flush, which was set up before main.
class ConsoleStreams {
 public:
  void take(std::ostream& stream, int fd) {
    auto output = std::make_unique<Utf16Output>(
        [fd](const char16_t* text, std::size_t size) { return writeConsole(fd, text, size); });
    taken_.push_back({&stream, stream.rdbuf(output.get()), std::move(output)});
  }

  ~ConsoleStreams() {
    for (Taken& t : taken_) {
      t.stream->flush();
      t.output->finish();
      t.stream->rdbuf(t.own);
    }
  }

 private:
  struct Taken {
    std::ostream* stream;
    std::streambuf* own;
    std::unique_ptr<Utf16Output> output;
  };
  std::vector<Taken> taken_;
};

}  // namespace

void writeConsoleAsUtf16() {
  static ConsoleStreams streams;
  if (isConsole(1)) streams.take(std::cout, 1);
  if (isConsole(2)) {
    streams.take(std::cerr, 2);
    streams.take(std::clog, 2);
  }
}

}  // namespace kxd
