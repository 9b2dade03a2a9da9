// The VISCA over IP side of a simulated camera, one per host: a datagram's
// header read, RESET and bad messages answered with control replies, the
// VISCA message inside handed on with its sequence number, and the
// camera's replies wrapped to carry it back.
#ifndef KXD_SIMULATE_VISCA_IP_CAMERA_H
#define KXD_SIMULATE_VISCA_IP_CAMERA_H

#include <cstdint>
#include <optional>
#include <vector>

#include "format/bytes.h"

namespace kxsim {

class ViscaIpCamera {
 public:
  struct Taken {
    // The VISCA message to decode and carry out; none for a control
    // message or one refused.
    std::optional<kxd::Bytes> message;
    std::uint32_t sequence = 0;
    // Datagrams to send back at once (control replies).
    std::vector<kxd::Bytes> answers;
    // The datagram was no VISCA over IP message at all.
    bool malformed = false;
  };
  Taken take(const kxd::Bytes& datagram);

  // One VISCA reply message in the datagram that carries it back.
  static kxd::Bytes wrapReply(const kxd::Bytes& reply, std::uint32_t sequence);

 private:
  // The sequence number of the last message taken since the last RESET:
  // one below it is out of order. A host that retries sends the same one.
  std::optional<std::uint32_t> last_;
};

}  // namespace kxsim

#endif
