// Hex text to bytes and back, for table-driven tests.
#ifndef KXTEST_HEX_H
#define KXTEST_HEX_H

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

using Bytes = std::vector<std::uint8_t>;

// "FF 01 a0" -> {0xFF, 0x01, 0xA0}; blanks are optional between bytes.
Bytes hex(const std::string& text);
// {0xFF, 0x01} -> "FF 01"
std::string toHex(const std::uint8_t* bytes, std::size_t length);
std::string toHex(const Bytes& bytes);

}  // namespace kxtest

#endif
