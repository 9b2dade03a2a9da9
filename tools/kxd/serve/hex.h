// Frames as the page and the log show them: upper-case hex bytes separated
// by blanks ("FF 01 00 08").
#ifndef KXD_SERVE_HEX_H
#define KXD_SERVE_HEX_H

#include <cstddef>
#include <string>

namespace kxd::serve {

std::string hexBytes(const unsigned char* data, std::size_t length);

}  // namespace kxd::serve

#endif
