#include "onvif/identity.h"

#include <cstdio>

namespace kxd::onvif {

namespace {

// 64-bit FNV-1a: stable across runs and machines, which std::hash is not.
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string hex16(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string firmwareVersion() {
  return KXD_VERSION;
}

std::string serialNumber(const std::string& model, std::int32_t address, const std::string& line,
                         const std::string& siteId) {
  // The parts are joined with a byte no name holds, so "a" + "bc" and
  // "ab" + "c" differ.
  std::string named = model + '\x1f' + std::to_string(address) + '\x1f' + line;
  if (!siteId.empty()) named += '\x1f' + siteId;
  return hex16(fnv1a(named));
}

std::string endpointUuid(const std::string& serial) {
  const std::string a = hex16(fnv1a(serial, 0x6a09e667f3bcc908ULL));
  std::string b = hex16(fnv1a(serial, 0xbb67ae8584caa73bULL));
  b[0] = '4';  // version 4 layout, variant 10xx: a well-formed UUID
  static const char kVariant[] = "89ab";
  b[4] = kVariant[static_cast<unsigned char>(b[4]) % 4];
  return "urn:uuid:" + a.substr(0, 8) + "-" + a.substr(8, 4) + "-" + b.substr(0, 4) + "-" +
         b.substr(4, 4) + "-" + b.substr(8, 8) + a.substr(12, 4);
}

}  // namespace kxd::onvif
