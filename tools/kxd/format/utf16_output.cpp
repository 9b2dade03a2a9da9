// UTF-8 written through a stream, as UTF-16 for a sink.
#include "format/utf16_output.h"

namespace kxd {

namespace {

// Text buffered without a newline goes once it is this long.
constexpr std::size_t kBufferSize = 4096;

}  // namespace

Utf16Output::Utf16Output(Sink sink) : sink_(std::move(sink)) {}

Utf16Output::~Utf16Output() {
  finish();
}

bool Utf16Output::send(bool last) {
  converted_.clear();
  decoder_.decode(buffered_.data(), buffered_.size(), converted_);
  buffered_.clear();
  if (last) decoder_.finish(converted_);
  return converted_.empty() || sink_(converted_.data(), converted_.size());
}

bool Utf16Output::finish() {
  return send(true);
}

Utf16Output::int_type Utf16Output::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  buffered_ += ch;
  if ((ch == '\n' || buffered_.size() >= kBufferSize) && !send(false)) return traits_type::eof();
  return c;
}

std::streamsize Utf16Output::xsputn(const char* s, std::streamsize n) {
  buffered_.append(s, static_cast<std::size_t>(n));
  const bool line =
      buffered_.find('\n', buffered_.size() - static_cast<std::size_t>(n)) != std::string::npos;
  if ((line || buffered_.size() >= kBufferSize) && !send(false)) return 0;
  return n;
}

int Utf16Output::sync() {
  return send(false) ? 0 : -1;
}

}  // namespace kxd
