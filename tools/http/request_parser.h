// Reads one request off the wire into a Request with Beast's parser, which
// holds the header block to its byte limit and the body, chunked or not, to
// its body limit; this parser adds the cap on header lines and the strict
// framing rules (RFC 9112, 5.2, 6.1 and 6.3). Internal to the layer: it
// pulls in Beast.
#ifndef KXD_HTTP_REQUEST_PARSER_H
#define KXD_HTTP_REQUEST_PARSER_H

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cstddef>
#include <string>

#include "http/message.h"

namespace kxd::http::detail {

namespace beast = boost::beast;

// Framing a request must have, or the parse fails (answered with 400):
// - no obsolete line fold: no line of the header block starts with a space
//   or a tab (RFC 9112, 5.2 lets a server refuse them; a fold read one way
//   here and another way by a proxy in front is how requests are smuggled);
// - at most one Content-Length field, its value digits alone (no list such
//   as "5, 5", though RFC 9112, 6.3 lets a recipient take one);
// - at most one Transfer-Encoding field, on HTTP/1.1 only, naming the
//   chunked coding alone (in any case of letters: coding names are not
//   case-sensitive, RFC 9112, 7); never both fields.
// Trailer fields of a chunked body count as header lines but are dropped
// (RFC 9112, 7.1.2), so no handler mistakes one for a header.
class RequestParser : public beast::http::basic_parser<true> {
 public:
  using error_code = beast::error_code;
  using string_view = beast::string_view;

  RequestParser(std::size_t headerLines, std::size_t headerBytes);

  // Use this, not the base class's put, which it hides: it checks the
  // header block's lines and size before the base parser sees them (the
  // base parser holds the block to headerBytes only when it comes in
  // pieces), and it keeps from the base parser the inputs it must not be
  // given. Returns the bytes used; the caller keeps the rest and calls
  // again with them and more, as with the base parser. Called once the
  // request is done, it uses nothing.
  std::size_t put(boost::asio::const_buffer buffer, error_code& ec);

  // Once the header block is done: the body limit of its route. Past it
  // the parse fails with body_limit, chunk by chunk.
  void limitBody(std::size_t bytes);
  // The request so far: method, target and fields once the header block is
  // done, the body once the whole request is.
  Request& request() { return request_; }
  // True when the peer sent a Transfer-Encoding header (which, once the
  // header block is done, can only have named chunked).
  bool sentTransferEncoding() const { return sentTransferEncoding_; }
  // 10 for HTTP/1.0, 11 for HTTP/1.1.
  int httpVersion() const { return version_; }

 private:
  void on_request_impl(beast::http::verb, string_view method, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code& ec) override;
  void on_field_impl(beast::http::field, string_view name, string_view value,
                     error_code& ec) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view body, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code& ec) override;
  void on_finish_impl(error_code&) override {}

  std::size_t append(string_view body, error_code& ec);
  // Looks at the header block's bytes not looked at yet, up to its end.
  void checkHeaderBlock(const char* data, std::size_t size, error_code& ec);

  std::size_t headerLines_;
  std::size_t headerBytes_;
  std::size_t lines_ = 0;
  std::size_t bodyLimit_ = 0;
  bool sentTransferEncoding_ = false;
  bool sentContentLength_ = false;
  int version_ = 11;
  Request request_;

  // Where checkHeaderBlock is, counted in bytes from the request's start:
  // the base parser has used consumed_ of them, and the check has seen
  // checked_, the last of them previous_.
  std::size_t consumed_ = 0;
  std::size_t checked_ = 0;
  char previous_ = '\0';
  // How much of the empty line that ends the header block ("\r\n\r\n") the
  // last bytes seen match; 4 once the block has ended.
  int endMatched_ = 0;
};

}  // namespace kxd::http::detail

#endif
