// The access token of a serve session: 128 random bits written as hex, and
// a comparison whose time does not depend on where two tokens differ.
#ifndef KXD_SERVE_TOKEN_H
#define KXD_SERVE_TOKEN_H

#include <string>

namespace kxd::serve {

// 32 lower-case hex digits from the system's random source.
std::string generateToken();

// True when offered equals expected; the time taken depends only on the
// lengths, never on the contents.
bool tokensEqual(const std::string& offered, const std::string& expected);

}  // namespace kxd::serve

#endif
