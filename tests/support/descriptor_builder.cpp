// Record and store builders for tests.
#include "support/descriptor_builder.h"

#include <stdexcept>

namespace kxtest {

Bytes rec(int tag, const Bytes& payload) {
  if (payload.size() >= 128) return longRec(tag, payload);
  Bytes out{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(payload.size())};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes rec(int tag, const std::string& payloadHex) {
  return rec(tag, hex(payloadHex));
}

Bytes longRec(int tag, const Bytes& payload) {
  std::size_t n = payload.size();
  if (n > 0x7FFFFF) throw std::invalid_argument("payload too long");
  Bytes out{static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(0x80 | (n >> 16)),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes longRec(int tag, const std::string& payloadHex) {
  return longRec(tag, hex(payloadHex));
}

Bytes nameRec(const std::string& name) {
  Bytes payload(name.begin(), name.end());
  payload.push_back(0);
  return rec(0, payload);
}

Bytes textRec(int tag, const std::string& text) {
  return rec(tag, Bytes(text.begin(), text.end()));
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

StorePtr makeStore(const Bytes& bytes) {
  return StorePtr(kx::buildStore(bytes.data(), static_cast<std::int32_t>(bytes.size())));
}

}  // namespace kxtest
