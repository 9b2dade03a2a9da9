// Matching a camera's VISCA over IP replies to the messages they answer.
#include "line/visca_ip_session.h"

#include "line/visca_ip.h"

namespace kxline {

namespace {

// A message that was acknowledged may take long to complete (a preset
// recall crosses the whole range); it is forgotten, not reported, after this.
constexpr auto kCompletionWait = std::chrono::seconds(30);

}  // namespace

ViscaIpSession::Bytes ViscaIpSession::send(std::uint16_t type, std::uint32_t sequence,
                                           const Bytes& payload, const Bytes& message,
                                           Clock::time_point now) {
  Pending p;
  p.message = message;
  p.datagram = viscaip::encode({type, sequence, payload});
  p.sentAt = now;
  Bytes datagram = p.datagram;
  (type == static_cast<std::uint16_t>(viscaip::PayloadType::controlCommand) ? control_
                                                                            : pending_)[sequence] =
      std::move(p);
  return datagram;
}

ViscaIpSession::Bytes ViscaIpSession::reset(Clock::time_point now) {
  pending_.clear();
  control_.clear();
  next_ = 0;
  return send(static_cast<std::uint16_t>(viscaip::PayloadType::controlCommand), 0,
              {viscaip::kControlReset}, {viscaip::kControlReset}, now);
}

ViscaIpSession::Bytes ViscaIpSession::wrap(const Bytes& message, Clock::time_point now) {
  // 8x 09 ... is an inquiry; everything else a command.
  const bool inquiry = message.size() > 1 && message[1] == 0x09;
  const auto type =
      inquiry ? viscaip::PayloadType::viscaInquiry : viscaip::PayloadType::viscaCommand;
  return send(static_cast<std::uint16_t>(type), next_++, message, message, now);
}

ViscaIpSession::Received ViscaIpSession::receive(const std::uint8_t* datagram, std::size_t size) {
  Received r;
  std::optional<viscaip::Message> m = viscaip::decode(datagram, size);
  if (!m) {
    r.payload.assign(datagram, datagram + size);
    r.meaning = "not a VISCA over IP message";
    return r;
  }
  r.payload = m->payload;
  const bool control = m->type == static_cast<std::uint16_t>(viscaip::PayloadType::controlReply);
  if (!control && m->type != static_cast<std::uint16_t>(viscaip::PayloadType::viscaReply)) {
    r.meaning = "payload type not a reply";
    return r;
  }
  std::map<std::uint32_t, Pending>& table = control ? control_ : pending_;
  auto it = table.find(m->sequence);
  if (it == table.end()) {
    r.kind = Received::Kind::Unknown;
    r.meaning = "a reply for sequence number " + std::to_string(m->sequence) +
                ", which no message waits for";
    return r;
  }
  r.message = it->second.message;
  if (control) {
    const bool error = !m->payload.empty() && m->payload[0] == viscaip::kControlError;
    r.kind = error ? Received::Kind::DeviceError : Received::Kind::ControlReply;
    r.meaning = !error ? "reset"
                : m->payload.size() > 1 && m->payload[1] == viscaip::kErrorSequence
                    ? "sequence number abnormal"
                    : "message abnormal";
    table.erase(it);
    return r;
  }
  switch (viscaip::replyKind(m->payload)) {
    case viscaip::ReplyKind::acknowledge:
      it->second.acknowledged = true;
      r.kind = Received::Kind::Reply;
      r.meaning = "acknowledged";
      break;
    case viscaip::ReplyKind::completion:
      table.erase(it);
      r.kind = Received::Kind::Reply;
      r.meaning = "completed";
      break;
    case viscaip::ReplyKind::error:
      table.erase(it);
      r.kind = Received::Kind::DeviceError;
      r.meaning = viscaip::errorName(m->payload[2]);
      break;
    case viscaip::ReplyKind::other:
      r.kind = Received::Kind::Reply;
      r.meaning = "reply";
      break;
  }
  return r;
}

ViscaIpSession::Due ViscaIpSession::tick(Clock::time_point now) {
  Due due;
  for (auto* table : {&control_, &pending_}) {
    for (auto it = table->begin(); it != table->end();) {
      Pending& p = it->second;
      if (p.acknowledged) {
        it = now - p.sentAt > kCompletionWait ? table->erase(it) : std::next(it);
        continue;
      }
      if (now - p.sentAt < replyTimeout_) {
        ++it;
        continue;
      }
      if (p.tries > retries_) {
        due.givenUp.push_back(p.message);
        it = table->erase(it);
        continue;
      }
      // Sent again with the same sequence number, as the camera expects.
      ++p.tries;
      p.sentAt = now;
      due.resend.push_back(p.datagram);
      ++it;
    }
  }
  return due;
}

std::size_t ViscaIpSession::awaiting() const {
  std::size_t n = 0;
  for (const auto* table : {&control_, &pending_})
    for (const auto& [sequence, p] : *table)
      if (!p.acknowledged) ++n;
  return n;
}

std::size_t ViscaIpSession::unfinished() const {
  std::size_t n = 0;
  for (const auto& [sequence, p] : pending_)
    if (p.acknowledged) ++n;
  return n;
}

}  // namespace kxline
