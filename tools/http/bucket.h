// A token bucket: up to burst at once, refilled at rate a second. The
// server's budgets per peer are these. Internal to the layer.
#ifndef KXD_HTTP_BUCKET_H
#define KXD_HTTP_BUCKET_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>

namespace kxd::http::detail {

class Bucket {
 public:
  using Clock = std::chrono::steady_clock;

  // A new bucket is full, so a full one can be forgotten at no loss.
  Bucket(double rate, std::size_t burst, Clock::time_point now)
      : rate_(rate), burst_(static_cast<double>(burst)), tokens_(burst_), at_(now) {}

  // Whether a token is there now; take() spends it.
  bool has(Clock::time_point now) {
    refill(now);
    return tokens_ >= 1;
  }
  // Spends a token; false, and nothing spent, when there is none.
  bool take(Clock::time_point now) {
    if (!has(now)) return false;
    tokens_ -= 1;
    return true;
  }
  // Spends a token if there is one (a refusal already given still counts
  // as far as there is anything left to count against).
  void spend(Clock::time_point now) { take(now); }
  bool full(Clock::time_point now) {
    refill(now);
    return tokens_ >= burst_;
  }
  // Whole seconds until the next token, at least 1: a Retry-After.
  long secondsToNext() const {
    if (rate_ <= 0) return 3600;
    return std::max(1L, static_cast<long>(std::ceil((1 - tokens_) / rate_)));
  }

 private:
  void refill(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - at_).count();
    at_ = now;
    if (seconds > 0) tokens_ = std::min(burst_, tokens_ + seconds * rate_);
  }

  double rate_;
  double burst_;
  double tokens_;
  Clock::time_point at_;
};

}  // namespace kxd::http::detail

#endif
