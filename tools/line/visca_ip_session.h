// One VISCA over IP conversation with a camera, without the socket: the
// control RESET when the line opens, a sequence number from 0 rising by one
// per message, replies matched to their message by it, a message without a
// first reply sent again a bounded number of times, then given up on.
#ifndef KXD_LINE_VISCA_IP_SESSION_H
#define KXD_LINE_VISCA_IP_SESSION_H

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kxline {

class ViscaIpSession {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Clock = std::chrono::steady_clock;

  ViscaIpSession(std::chrono::milliseconds replyTimeout, int retries)
      : replyTimeout_(replyTimeout), retries_(retries) {}

  // The datagram that opens the conversation: RESET, the sequence back at 0.
  Bytes reset(Clock::time_point now);
  // The datagram that carries one VISCA message (8x ... FF).
  Bytes wrap(const Bytes& message, Clock::time_point now);

  struct Received {
    enum class Kind { Reply, DeviceError, ControlReply, Unknown, Malformed };
    Kind kind = Kind::Malformed;
    Bytes payload;        // the camera's reply
    Bytes message;        // the message it answers
    std::string meaning;  // "syntax error", ...
  };
  Received receive(const std::uint8_t* datagram, std::size_t size);

  struct Due {
    std::vector<Bytes> resend;   // datagrams to send again
    std::vector<Bytes> givenUp;  // messages that got no reply at all
  };
  Due tick(Clock::time_point now);

  // Messages still waiting for their first reply.
  std::size_t awaiting() const;
  // Messages acknowledged and not yet completed.
  std::size_t unfinished() const;

 private:
  struct Pending {
    Bytes message;
    Bytes datagram;
    Clock::time_point sentAt;
    int tries = 1;
    bool acknowledged = false;
  };
  Bytes send(std::uint16_t type, std::uint32_t sequence, const Bytes& payload, const Bytes& message,
             Clock::time_point now);

  const std::chrono::milliseconds replyTimeout_;
  const int retries_;
  std::uint32_t next_ = 0;
  // Keyed by sequence number; the RESET is kept apart, as its reply is a
  // control reply that shares sequence 0 with the first message.
  std::map<std::uint32_t, Pending> pending_;
  std::map<std::uint32_t, Pending> control_;
};

}  // namespace kxline

#endif
