// What goes on the wire for a response: the status line and fields
// (RFC 9112, 4 and 5), chunks (RFC 9112, 7.1), reason phrases (RFC 9110,
// 15). The protocol's facts live here, in one place to check them.
#ifndef KXD_HTTP_WIRE_H
#define KXD_HTTP_WIRE_H

#include <string>

#include "http/message.h"

namespace kxd::http::wire {

// RFC 9110, 15: the phrase of a status code ("Request Header Fields Too
// Large" for 431 comes from RFC 6585, 5).
const char* reasonPhrase(int status);

// A field name is a token (RFC 9110, 5.1) and a value holds no CR, LF or
// NUL (5.5); a field that breaks either is left out, so that no handler's
// text can split a response.
bool fieldAllowed(const std::string& name, const std::string& value);

// "HTTP/1.1 status reason", the fields and the empty line.
std::string head(int status, const Headers& headers);

// One chunk of a chunked body; an empty text would end the body, so it
// gives nothing.
std::string chunk(const std::string& data);
inline constexpr const char* kLastChunk = "0\r\n\r\n";

// The interim answer to "Expect: 100-continue" (RFC 9110, 10.1.1).
inline constexpr const char* kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// Statuses whose responses never have a body (RFC 9110, 6.4.1).
inline bool bodiless(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

}  // namespace kxd::http::wire

#endif
