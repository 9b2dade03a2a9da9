// VISCA over IP framing: the 8-byte header in front of every message on
// UDP port 52381, its payload types and the control messages. Facts from
// the public VISCA over IP descriptions in camera makers' manuals ("Command
// List: Payload type, Payload length, Sequence number, Control command").
#ifndef KXD_LINE_VISCA_IP_H
#define KXD_LINE_VISCA_IP_H

#include <cstdint>
#include <optional>
#include <vector>

namespace kxline::viscaip {

constexpr std::uint16_t kDefaultPort = 52381;
constexpr std::size_t kHeaderSize = 8;
// The payload length field says 1 to 16 bytes.
constexpr std::size_t kLongestPayload = 16;

enum class PayloadType : std::uint16_t {
  viscaCommand = 0x0100,
  viscaInquiry = 0x0110,
  viscaReply = 0x0111,
  viscaDeviceSetting = 0x0120,
  controlCommand = 0x0200,
  controlReply = 0x0201,
};

// Control command payloads: RESET sets the peer's sequence number to 0;
// ERROR 0F 01 (sequence number abnormal) and 0F 02 (message abnormal).
constexpr std::uint8_t kControlReset = 0x01;
constexpr std::uint8_t kControlError = 0x0F;
constexpr std::uint8_t kErrorSequence = 0x01;
constexpr std::uint8_t kErrorMessage = 0x02;
// The control reply to RESET.
constexpr std::uint8_t kControlAcknowledge = 0x01;

struct Message {
  std::uint16_t type = 0;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> payload;
};

// Header (type, length, sequence; big-endian) followed by the payload.
std::vector<std::uint8_t> encode(const Message& m);

// One message from a datagram: nothing when it is shorter than a header,
// its length field is 0 or past kLongestPayload, or it does not match the
// bytes that follow the header.
std::optional<Message> decode(const std::uint8_t* bytes, std::size_t size);

// Whether frame is a VISCA message: 8x first, FF last, 3 to 16 bytes.
bool isViscaMessage(const std::uint8_t* frame, std::size_t size);

// VISCA replies inside a reply payload: y0 4z FF acknowledge, y0 5z FF
// completion, y0 6z ee FF error (z: the socket number).
enum class ReplyKind { acknowledge, completion, error, other };
ReplyKind replyKind(const std::vector<std::uint8_t>& payload);

// Error codes of y0 6z ee FF.
constexpr std::uint8_t kErrorMessageLength = 0x01;
constexpr std::uint8_t kErrorSyntax = 0x02;
constexpr std::uint8_t kErrorBufferFull = 0x03;
constexpr std::uint8_t kErrorCancelled = 0x04;
constexpr std::uint8_t kErrorNoSocket = 0x05;
constexpr std::uint8_t kErrorNotExecutable = 0x41;
// "syntax error", "command buffer full", ... for a reply's error code.
const char* errorName(std::uint8_t code);

}  // namespace kxline::viscaip

#endif
