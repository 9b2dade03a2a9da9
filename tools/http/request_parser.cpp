// The parser's callbacks: fields into the request's headers as sent, the
// body into its string, each checked against its cap as it comes; and the
// checks on the bytes before the base parser reads them.
#include "http/request_parser.h"

#include <boost/beast/core/string.hpp>
#include <limits>

namespace kxd::http::detail {

namespace http = beast::http;
using beast::string_view;

namespace {

// Beast (1.74, basic_parser.ipp, parse_chunk_header) asks for more bytes
// without using any once it has a line whose chunk size is zero (the last
// chunk's, "0\r\n", or one like "0x\r\n" that it judges later) but not the
// empty line after it, and when called again, with more bytes or not,
// asserts that it has at least five: given "0\r\n" and then one byte, it
// would fail that assertion in a build that checks them (and read on
// correctly in one that does not). No body ends in fewer than the five
// bytes of "0\r\n\r\n", so a shorter buffer that starts with such a line
// waits for more instead.
constexpr std::size_t kShortestChunkedEnd = 5;

bool shortLastChunk(const char* data, std::size_t size) {
  if (size >= kShortestChunkedEnd || size == 0 || data[0] != '0') return false;
  for (std::size_t i = 1; i + 1 < size; ++i)
    if (data[i] == '\r' && data[i + 1] == '\n') return true;
  return false;
}

constexpr char kHeaderEnd[] = "\r\n\r\n";

bool sameText(string_view a, const char* b) {
  return beast::iequals(a, string_view(b));
}

bool digitsOnly(string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

RequestParser::RequestParser(std::size_t headerLines, std::size_t headerBytes)
    : headerLines_(headerLines), headerBytes_(headerBytes) {
  header_limit(static_cast<std::uint32_t>(headerBytes));
  // The route's limit comes with limitBody, once the header block tells the
  // route. (Beast 1.74 takes boost::none as a limit of zero for a declared
  // length, so "none yet" is the largest limit instead.)
  body_limit(std::numeric_limits<std::uint64_t>::max());
}

std::size_t RequestParser::put(boost::asio::const_buffer buffer, error_code& ec) {
  ec = {};
  if (is_done()) return 0;
  const char* data = static_cast<const char*>(buffer.data());
  if (!is_header_done()) {
    checkHeaderBlock(data, buffer.size(), ec);
    if (ec) return 0;
  } else if (chunked() && shortLastChunk(data, buffer.size())) {
    ec = http::error::need_more;
    return 0;
  }
  std::size_t used = basic_parser::put(buffer, ec);
  consumed_ += used;
  return used;
}

void RequestParser::checkHeaderBlock(const char* data, std::size_t size, error_code& ec) {
  // The caller gives again what the base parser did not use; only what
  // comes after that is new.
  std::size_t at = checked_ - consumed_;
  for (; at < size && endMatched_ < 4; ++at) {
    // The byte limit holds for the block in all, the empty line included.
    // (Beast holds the request line and the fields each to it when they
    // come in one buffer, but the block in all when they come in pieces.)
    if (checked_ == headerBytes_) {
      ec = http::error::header_limit;
      return;
    }
    char c = data[at];
    if (previous_ == '\n' && (c == ' ' || c == '\t')) {
      ec = http::error::bad_field;  // an obsolete line fold
      return;
    }
    if (c == kHeaderEnd[endMatched_])
      ++endMatched_;
    else
      endMatched_ = c == '\r' ? 1 : 0;
    previous_ = c;
    ++checked_;
  }
}

void RequestParser::limitBody(std::size_t bytes) {
  bodyLimit_ = bytes;
  body_limit(static_cast<std::uint64_t>(bytes));
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int version,
                                    error_code&) {
  version_ = version;
  request_.method = std::string(method);
  request_.target = std::string(target);
}

void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
  ec = http::error::bad_version;  // never called for requests
}

void RequestParser::on_field_impl(http::field, string_view name, string_view value,
                                  error_code& ec) {
  if (++lines_ > headerLines_) {
    ec = http::error::header_limit;
    return;
  }
  // The header block is done once trailer fields come.
  if (is_header_done()) return;
  if (sameText(name, "Content-Length")) {
    if (sentContentLength_ || sentTransferEncoding_ || !digitsOnly(value)) {
      ec = http::error::bad_content_length;
      return;
    }
    sentContentLength_ = true;
  } else if (sameText(name, "Transfer-Encoding")) {
    if (sentTransferEncoding_ || sentContentLength_ || version_ < 11 ||
        !sameText(value, "chunked")) {
      ec = http::error::bad_transfer_encoding;
      return;
    }
    sentTransferEncoding_ = true;
  }
  request_.headers.add(std::string(name), std::string(value));
}

std::size_t RequestParser::append(string_view body, error_code& ec) {
  // Beast holds the body to body_limit already; this keeps the bound where
  // the memory is spent, whatever the parser does.
  if (request_.body.size() + body.size() > bodyLimit_) {
    ec = http::error::body_limit;
    return 0;
  }
  request_.body.append(body.data(), body.size());
  return body.size();
}

std::size_t RequestParser::on_body_impl(string_view body, error_code& ec) {
  return append(body, ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) {
  return append(body, ec);
}

}  // namespace kxd::http::detail
