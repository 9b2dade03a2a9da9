// Discovery's answer budget on a clock of its own: one sender's flood takes
// its own share and leaves the rest; an answer goes whole, paid for after;
// the bound for all holds whatever the senders; the table of senders stays
// small whatever their number.
#include <gtest/gtest.h>

#include <vector>

#include "onvif/discovery/answer_budget.h"
#include "onvif/discovery/discovery.h"

namespace kxd::onvif {
namespace {

using namespace std::chrono_literals;
using Clock = AnswerBudget::Clock;

constexpr std::uint32_t kFlooder = 0x0200007f;  // 127.0.0.2, as sin_addr holds it
constexpr std::uint32_t kProber = 0x0300007f;   // 127.0.0.3

struct Ask {
  std::chrono::milliseconds at;
  std::uint32_t sender;
  std::size_t datagrams;
  int times;    // asked this many times at `at`
  int granted;  // of which this many answered
};

struct BudgetCase {
  const char* label;
  int perSecond, perSender;
  std::vector<Ask> asks;
};

TEST(AnswerBudget, EachSenderHasItsShareBesideTheBoundForAll) {
  const BudgetCase cases[] = {
      {"a flood from one address leaves a prober answered",
       32,
       8,
       {{0ms, kFlooder, 1, 1000, 8},
        {0ms, kProber, 1, 2, 2},
        {250ms, kFlooder, 1, 1000, 2},
        {250ms, kProber, 1, 2, 2},
        {500ms, kFlooder, 1, 1000, 2},
        {500ms, kProber, 1, 2, 2}}},
      {"a sender's share refills at its rate",
       32,
       8,
       {{0ms, kProber, 1, 10, 8}, {1000ms, kProber, 1, 10, 8}}},
      {"the bound for all holds across senders",
       4,
       8,
       {{0ms, kFlooder, 1, 10, 4}, {0ms, kProber, 1, 1, 0}, {500ms, kProber, 1, 3, 2}}},
      {"an answer goes whole and is paid for after",
       32,
       8,
       {{0ms, kProber, 8, 1, 1},
        {100ms, kProber, 8, 1, 0},
        {250ms, kProber, 8, 1, 1},
        {250ms, kFlooder, 8, 1, 1}}},
      {"an answer larger than a share still goes, then waits for its debt",
       32,
       8,
       {{0ms, kProber, 12, 1, 1}, {500ms, kProber, 1, 1, 0}, {700ms, kProber, 1, 1, 1}}},
  };
  for (const BudgetCase& c : cases) {
    const Clock::time_point start{};
    AnswerBudget budget(c.perSecond, c.perSender, start);
    for (const Ask& ask : c.asks) {
      int granted = 0;
      for (int i = 0; i < ask.times; ++i)
        if (budget.take(ask.sender, ask.datagrams, start + ask.at)) ++granted;
      EXPECT_EQ(granted, ask.granted)
          << c.label << ": at " << ask.at.count() << " ms from " << std::hex << ask.sender;
    }
  }
}

// A flood forged from ever new addresses: the table keeps only those
// answered in the last few seconds.
TEST(AnswerBudget, TheTableOfSendersStaysSmall) {
  Clock::time_point now{};
  AnswerBudget budget(kDiscoveryAnswersPerSecond, kDiscoveryAnswersPerSecondPerSender, now);
  std::size_t most = 0;
  for (std::uint32_t sender = 1; sender <= 200000; ++sender) {
    now += 1ms;
    budget.take(sender, 1, now);
    most = std::max(most, budget.sendersKept());
  }
  EXPECT_LE(most, 4u * kDiscoveryAnswersPerSecond + 1);
}

}  // namespace
}  // namespace kxd::onvif
