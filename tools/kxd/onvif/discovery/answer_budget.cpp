// The two token buckets of discovery's answers.
#include "onvif/discovery/answer_budget.h"

#include <algorithm>
#include <iterator>

namespace kxd::onvif {

AnswerBudget::AnswerBudget(int perSecond, int perSecondPerSender, Clock::time_point now)
    : rate_(std::max(perSecond, 1)),
      senderRate_(std::max(perSecondPerSender, 1)),
      all_{rate_, now} {}

void AnswerBudget::refill(Bucket& bucket, double rate, Clock::time_point now) {
  if (now > bucket.at)
    bucket.tokens += std::chrono::duration<double>(now - bucket.at).count() * rate;
  bucket.tokens = std::min(bucket.tokens, rate);
  bucket.at = std::max(bucket.at, now);
}

bool AnswerBudget::take(std::uint32_t sender, std::size_t datagrams, Clock::time_point now) {
  refill(all_, rate_, now);
  auto found = senders_.find(sender);
  Bucket own = found != senders_.end() ? found->second : Bucket{senderRate_, now};
  refill(own, senderRate_, now);
  if (own.tokens < 1 || all_.tokens < 1) {
    if (found != senders_.end()) found->second = own;
    return false;
  }
  const double cost = static_cast<double>(datagrams);
  all_.tokens -= cost;
  own.tokens -= cost;
  if (found != senders_.end()) {
    found->second = own;
    return true;
  }
  // A new sender: first drop the senders whose buckets have refilled, so
  // that the table holds only those answered in the last few seconds.
  if (senders_.size() >= 4 * static_cast<std::size_t>(rate_)) {
    for (auto i = senders_.begin(); i != senders_.end();) {
      Bucket b = i->second;
      refill(b, senderRate_, now);
      i = b.tokens >= senderRate_ ? senders_.erase(i) : std::next(i);
    }
  }
  senders_.emplace(sender, own);
  return true;
}

}  // namespace kxd::onvif
