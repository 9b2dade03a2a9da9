// Byte strings as the source format writes them: hex digit pairs in groups
// separated by white space ("FF 01 00 04", "FF010004").
#ifndef KXD_FORMAT_BYTES_H
#define KXD_FORMAT_BYTES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kxd {

using Bytes = std::vector<std::uint8_t>;

// Each white-space separated group must hold an even number of hex digits.
// On failure returns nothing and says why in *error.
std::optional<Bytes> parseHex(const std::string& text, std::string* error);

// "FF 01 A0"; empty for no bytes.
std::string formatHex(const Bytes& bytes);
std::string formatHex(const std::uint8_t* bytes, std::size_t count);

}  // namespace kxd

#endif
