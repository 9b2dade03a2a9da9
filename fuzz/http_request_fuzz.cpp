// Fuzz target: the HTTP layer's request parser, fed as a connection feeds
// it, with the input cut into pieces where the input says, so that segment
// boundaries are fuzzed too. Its first byte is a count of cuts (mod 16),
// the next that many bytes the pieces' lengths, the rest the bytes a peer
// sends. Built with assertions on: Beast checks its own state with them.
// Besides the sanitizers, the run fails when the pieces are read otherwise
// than the same bytes given whole, or when a request the parser passes
// breaks the framing rules it holds requests to. Only the requests passed
// must be the same: given a header block in pieces, Beast waits for its
// end before it reads its fields, where given it whole it may find a fault
// sooner, so one reading may wait, or refuse the block as too large, where
// the other refused it as malformed.
#include <boost/asio/buffer.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/request_parser.h"

#ifdef NDEBUG
#error "http_request_fuzz needs assertions: build it without NDEBUG"
#endif

namespace {

namespace bhttp = boost::beast::http;
using kxd::http::detail::RequestParser;

// Small limits, so that inputs reach them.
constexpr std::size_t kHeaderLines = 16;
constexpr std::size_t kHeaderBytes = 1024;
constexpr std::size_t kBodyBytes = 512;
// Requests on one connection before the run stops.
constexpr int kRequests = 4;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

bool sameText(const std::string& a, const char* b) {
  return boost::beast::iequals(a, boost::beast::string_view(b));
}

// A whole request the parser passed: its framing, and a line for the record.
std::string passed(RequestParser& parser) {
  const kxd::http::Request& r = parser.request();
  check(r.headers.count("Content-Length") <= 1);
  check(r.headers.count("Transfer-Encoding") <= 1);
  check(!(r.headers.has("Content-Length") && r.headers.has("Transfer-Encoding")));
  check(r.headers.size() <= kHeaderLines);
  check(r.body.size() <= kBodyBytes);
  if (r.headers.has("Transfer-Encoding")) {
    check(parser.chunked() && sameText(r.headers.get("Transfer-Encoding"), "chunked"));
    check(parser.httpVersion() == 11);
  }
  if (auto length = parser.content_length()) check(r.body.size() == *length);
  std::string line = r.method + " " + r.target + " " + std::to_string(parser.httpVersion());
  for (const auto& [name, value] : r.headers) {
    for (char c : value) check(c != '\r' && c != '\n' && c != '\0');
    line += "|" + name + ":" + value;
  }
  line += "|" + std::to_string(r.body.size()) + ":";
  for (char c : r.body)
    line += c == '\n' ? std::string("\\n") : c == '\\' ? "\\\\" : std::string(1, c);
  return line + "\n";
}

// What the parser made of the bytes given in pieces of the lengths asked
// (the last piece is the rest), as a connection would feed it.
std::string run(const std::string& bytes, const std::vector<std::size_t>& lengths) {
  std::string record;
  std::string pending;
  std::optional<RequestParser> parser;
  parser.emplace(kHeaderLines, kHeaderBytes);
  bool limited = false;
  int served = 0;
  std::size_t at = 0;
  for (std::size_t piece = 0; piece <= lengths.size(); ++piece) {
    std::size_t n = piece < lengths.size() ? lengths[piece] : bytes.size();
    pending.append(bytes, at, n);
    at = std::min(bytes.size(), at + n);
    while (!pending.empty()) {
      boost::beast::error_code ec;
      std::size_t used = parser->put(boost::asio::buffer(pending), ec);
      check(used <= pending.size());
      pending.erase(0, used);
      if (ec && ec != bhttp::error::need_more) {
        if (ec == bhttp::error::header_limit) return record + "431\n";
        if (ec == bhttp::error::body_limit) return record + "413\n";
        return record + "400\n";
      }
      if (parser->is_header_done() && !limited) {
        parser->limitBody(kBodyBytes);
        parser->eager(true);
        limited = true;
      }
      if (parser->is_done()) {
        record += passed(*parser);
        if (++served == kRequests || !parser->keep_alive()) return record;
        parser.emplace(kHeaderLines, kHeaderBytes);
        limited = false;
        continue;
      }
      if (used == 0) break;
    }
  }
  return record + "waiting\n";
}

// The record less its last line when that says how the run ended rather
// than what passed.
std::string passedOnly(const std::string& record) {
  std::size_t last = record.rfind('\n', record.size() - 2) + 1;  // npos + 1 is 0
  std::string end = record.substr(last);
  bool verdict = end == "waiting\n" || end == "400\n" || end == "413\n" || end == "431\n";
  return verdict ? record.substr(0, last) : record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cuts = data[0] % 16;
  std::size_t head = 1 + cuts;
  if (size < head) return 0;
  std::vector<std::size_t> lengths(data + 1, data + head);
  std::string bytes(reinterpret_cast<const char*>(data + head), size - head);
  check(passedOnly(run(bytes, lengths)) == passedOnly(run(bytes, {})));
  return 0;
}
