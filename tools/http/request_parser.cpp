// The parser's callbacks: fields into the request's headers as sent, the
// body into its string, each checked against its cap as it comes.
#include "http/request_parser.h"

#include <strings.h>

#include <limits>

namespace kxd::http::detail {

namespace http = beast::http;

RequestParser::RequestParser(std::size_t headerLines, std::size_t headerBytes)
    : headerLines_(headerLines) {
  header_limit(static_cast<std::uint32_t>(headerBytes));
  // The route's limit comes with limitBody, once the header block tells the
  // route. (Beast 1.74 takes boost::none as a limit of zero for a declared
  // length, so "none yet" is the largest limit instead.)
  body_limit(std::numeric_limits<std::uint64_t>::max());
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
  // Trailer fields of a chunked body come here too, and count as lines.
  if (++lines_ > headerLines_) {
    ec = http::error::header_limit;
    return;
  }
  std::string n(name);
  if (strcasecmp(n.c_str(), "Transfer-Encoding") == 0) sentTransferEncoding_ = true;
  request_.headers.add(std::move(n), std::string(value));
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
