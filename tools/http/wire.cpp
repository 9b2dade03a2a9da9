// Response framing and the reason phrases of the statuses we send.
#include "http/wire.h"

#include <cstdio>
#include <cstring>

namespace kxd::http::wire {

// Builds the text of a response: head joins the status line, the fields that pass fieldAllowed and
// the empty line, and chunk frames pieces of a body sent after it. The functions share no state,
// so the caller keeps the order: head, then chunks, then kLastChunk. A status missing from the
// table still gives a complete line, such as "HTTP/1.1 418 Unknown".
const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

bool fieldAllowed(const std::string& name, const std::string& value) {
  static const char* kTokenPunctuation = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    bool alnum = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    // strchr also finds the terminating zero of its string, so without the u == 0 test a NUL in a
    // name would pass as punctuation.
    if (!alnum && (u == 0 || !std::strchr(kTokenPunctuation, u))) return false;
  }
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

std::string head(int status, const Headers& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
  for (const auto& [name, value] : headers)
    if (fieldAllowed(name, value)) out += name + ": " + value + "\r\n";
  out += "\r\n";
  return out;
}

std::string chunk(const std::string& data) {
  if (data.empty()) return "";
  char size[24];
  // The size is in hex: 26 bytes give "1a". A 64-bit size needs at most 16 digits, which with CR,
  // LF and the final zero fit the 24 characters.
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

}  // namespace kxd::http::wire
