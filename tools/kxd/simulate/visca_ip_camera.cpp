// A VISCA over IP camera's message handling: VISCA commands and inquiries
// go on to the decoder, RESET is acknowledged and starts the sequence
// afresh, anything else gets the control ERROR the protocol gives it.
#include "simulate/visca_ip_camera.h"

#include "line/visca_ip.h"

namespace kxsim {

namespace viscaip = kxline::viscaip;

namespace {

kxd::Bytes control(std::uint32_t sequence, std::vector<std::uint8_t> payload) {
  viscaip::Message m;
  m.type = static_cast<std::uint16_t>(viscaip::PayloadType::controlReply);
  m.sequence = sequence;
  m.payload = std::move(payload);
  return viscaip::encode(m);
}

kxd::Bytes controlError(std::uint32_t sequence, std::uint8_t code) {
  return control(sequence, {viscaip::kControlError, code});
}

}  // namespace

ViscaIpCamera::Taken ViscaIpCamera::take(const kxd::Bytes& datagram) {
  Taken t;
  std::optional<viscaip::Message> m = viscaip::decode(datagram.data(), datagram.size());
  if (!m) {
    // No header to trust, so no sequence number to echo.
    t.malformed = true;
    t.answers.push_back(controlError(0, viscaip::kErrorMessage));
    return t;
  }
  t.sequence = m->sequence;
  switch (static_cast<viscaip::PayloadType>(m->type)) {
    case viscaip::PayloadType::controlCommand:
      if (m->payload.size() == 1 && m->payload[0] == viscaip::kControlReset) {
        last_.reset();
        t.answers.push_back(control(m->sequence, {viscaip::kControlAcknowledge}));
      } else {
        t.answers.push_back(controlError(m->sequence, viscaip::kErrorMessage));
      }
      return t;
    case viscaip::PayloadType::viscaCommand:
    case viscaip::PayloadType::viscaInquiry:
      if (last_ && m->sequence < *last_) {
        t.answers.push_back(controlError(m->sequence, viscaip::kErrorSequence));
        return t;
      }
      last_ = m->sequence;
      t.message = std::move(m->payload);
      return t;
    default:
      // Replies and device settings are not a camera's to take.
      t.malformed = true;
      t.answers.push_back(controlError(m->sequence, viscaip::kErrorMessage));
      return t;
  }
}

kxd::Bytes ViscaIpCamera::wrapReply(const kxd::Bytes& reply, std::uint32_t sequence) {
  viscaip::Message m;
  m.type = static_cast<std::uint16_t>(viscaip::PayloadType::viscaReply);
  m.sequence = sequence;
  m.payload = reply;
  return viscaip::encode(m);
}

}  // namespace kxsim
