// A stream buffer that takes UTF-8 and hands UTF-16 to a sink: the Windows
// console takes text as UTF-16 only, whatever its code page. Whole lines
// go at a time, as C stdio buffers a terminal; a character cut between two
// writes waits for its last bytes.
#ifndef KXD_FORMAT_UTF16_OUTPUT_H
#define KXD_FORMAT_UTF16_OUTPUT_H

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>

#include "format/utf16.h"

namespace kxd {

class Utf16Output : public std::streambuf {
 public:
  // Writes all of the text, or returns false.
  using Sink = std::function<bool(const char16_t* text, std::size_t size)>;

  explicit Utf16Output(Sink sink);
  // Finishes the output.
  ~Utf16Output() override;

  // The end of the output: what is buffered goes, and a character left
  // unfinished is written as U+FFFD. False when the sink failed.
  bool finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool send(bool last);

  Sink sink_;
  Utf8Decoder decoder_;
  // No put area: every character comes through overflow or xsputn, where
  // a newline is seen.
  std::string buffered_;
  std::u16string converted_;
};

}  // namespace kxd

#endif
