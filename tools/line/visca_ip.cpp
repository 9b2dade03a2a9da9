// Encoding and decoding the VISCA over IP header.
#include "line/visca_ip.h"

namespace kxline::viscaip {

std::vector<std::uint8_t> encode(const Message& m) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + m.payload.size());
  const auto length = static_cast<std::uint16_t>(m.payload.size());
  out.push_back(static_cast<std::uint8_t>(m.type >> 8));
  out.push_back(static_cast<std::uint8_t>(m.type));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(m.sequence >> shift));
  out.insert(out.end(), m.payload.begin(), m.payload.end());
  return out;
}

std::optional<Message> decode(const std::uint8_t* bytes, std::size_t size) {
  if (size < kHeaderSize) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(bytes[2]) << 8 | bytes[3];
  if (length == 0 || length > kLongestPayload || size != kHeaderSize + length) return std::nullopt;
  Message m;
  m.type = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  m.sequence = static_cast<std::uint32_t>(bytes[4]) << 24 |
               static_cast<std::uint32_t>(bytes[5]) << 16 |
               static_cast<std::uint32_t>(bytes[6]) << 8 | bytes[7];
  m.payload.assign(bytes + kHeaderSize, bytes + size);
  return m;
}

bool isViscaMessage(const std::uint8_t* frame, std::size_t size) {
  return size >= 3 && size <= kLongestPayload && (frame[0] & 0xF0) == 0x80 &&
         frame[size - 1] == 0xFF;
}

ReplyKind replyKind(const std::vector<std::uint8_t>& payload) {
  if (payload.size() < 3 || (payload[0] & 0x8F) != 0x80 || payload.back() != 0xFF)
    return ReplyKind::other;
  switch (payload[1] & 0xF0) {
    case 0x40: return payload.size() == 3 ? ReplyKind::acknowledge : ReplyKind::other;
    case 0x50: return ReplyKind::completion;  // inquiry answers carry data before FF
    case 0x60: return payload.size() == 4 ? ReplyKind::error : ReplyKind::other;
    default: return ReplyKind::other;
  }
}

const char* errorName(std::uint8_t code) {
  switch (code) {
    case kErrorMessageLength: return "message length error";
    case kErrorSyntax: return "syntax error";
    case kErrorBufferFull: return "command buffer full";
    case kErrorCancelled: return "command cancelled";
    case kErrorNoSocket: return "no socket";
    case kErrorNotExecutable: return "command not executable";
    default: return "unknown error";
  }
}

}  // namespace kxline::viscaip
