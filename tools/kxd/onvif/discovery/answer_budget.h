// How many answer datagrams discovery may send: a token bucket for every
// sender together and one per sender address, so that one sender's flood
// of probes (or a flood forged with a victim's address) takes its own
// share and leaves the rest for others.
#ifndef KXD_ONVIF_DISCOVERY_ANSWER_BUDGET_H
#define KXD_ONVIF_DISCOVERY_ANSWER_BUDGET_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kxd::onvif {

// Not thread-safe: the responder's thread alone uses it.
class AnswerBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // Datagrams a second, in all and per sender; each bucket holds one
  // second's worth when full. Both at least 1.
  AnswerBudget(int perSecond, int perSecondPerSender, Clock::time_point now);

  // Whether an answer of `datagrams` may go to `sender` (an IPv4 address)
  // now: yes when the sender's bucket and the one for all hold at least one
  // token each, and then both are charged every datagram of it, going below
  // zero where the answer is larger than what is left: an answer goes whole
  // or not at all, and is repaid before the next. No: nothing charged.
  bool take(std::uint32_t sender, std::size_t datagrams, Clock::time_point now);

  // Senders whose bucket is not full; a full one is not kept.
  std::size_t sendersKept() const { return senders_.size(); }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  static void refill(Bucket& bucket, double rate, Clock::time_point now);

  double rate_, senderRate_;
  Bucket all_;
  // Only senders answered in the last few seconds are here: each answer
  // takes a token from all_, so there are at most a few seconds of
  // perSecond of them, and full ones are dropped as the table grows.
  std::unordered_map<std::uint32_t, Bucket> senders_;
};

}  // namespace kxd::onvif

#endif
