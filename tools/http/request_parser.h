// Reads one request off the wire into a Request with Beast's parser, which
// holds the header block to its byte limit and the body, chunked or not, to
// its body limit; this parser adds the cap on header lines. Internal to
// the layer: it pulls in Beast.
#ifndef KXD_HTTP_REQUEST_PARSER_H
#define KXD_HTTP_REQUEST_PARSER_H

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cstddef>
#include <string>

#include "http/message.h"

namespace kxd::http::detail {

namespace beast = boost::beast;

class RequestParser : public beast::http::basic_parser<true> {
 public:
  using error_code = beast::error_code;
  using string_view = beast::string_view;

  RequestParser(std::size_t headerLines, std::size_t headerBytes);

  // Once the header block is done: the body limit of its route. Past it
  // the parse fails with body_limit, chunk by chunk.
  void limitBody(std::size_t bytes);
  // The request so far: method, target and fields once the header block is
  // done, the body once the whole request is.
  Request& request() { return request_; }
  // True when the peer sent a Transfer-Encoding header.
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

  std::size_t headerLines_;
  std::size_t lines_ = 0;
  std::size_t bodyLimit_ = 0;
  bool sentTransferEncoding_ = false;
  int version_ = 11;
  Request request_;
};

}  // namespace kxd::http::detail

#endif
