// The WS-Discovery responder of kxd onvif: one UDP socket (two when it
// listens on one interface's address) on port 3702 that announces the
// cameras' devices with Hello and Bye on the multicast group and answers
// the Probes that match them, multicast or unicast, on its own thread.
#ifndef KXD_ONVIF_DISCOVERY_DISCOVERY_H
#define KXD_ONVIF_DISCOVERY_DISCOVERY_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "onvif/discovery/answer_budget.h"
#include "onvif/discovery/messages.h"
#include "onvif/discovery/protocol.h"

struct in_addr;
struct sockaddr_in;

namespace kxd::onvif {

// A datagram past this is dropped unread: a Probe is well under 1 KiB, and
// nothing a responder is sent needs more.
constexpr std::size_t kDiscoveryDatagramLimit = 8 * 1024;

// Answer datagrams sent per second, to every sender together; a burst of
// one second's worth is allowed. A probe's sender address is not checked
// by anyone, so a flood of probes forged with a victim's address would
// otherwise have us send it many times the bytes it cost; clients probe a
// few times a minute. Each datagram is at most kDiscoveryDatagramLimit,
// so this holds what goes out under 256 KiB a second.
constexpr int kDiscoveryAnswersPerSecond = 32;

// Answer datagrams sent per second to one sender address, beside the
// bound for all: a flood from one address (or forged with one victim's)
// takes a quarter of the budget and leaves the rest for every other
// prober. A client sends a probe and repeats it once or twice (SOAP over
// UDP's repeats): 8 answers that burst each second with one camera, and
// one probe a second with the 64 cameras one process serves, whose
// ProbeMatches fill 8 datagrams. What one address is sent stays under
// 64 KiB a second.
constexpr int kDiscoveryAnswersPerSecondPerSender = 8;

// How long the thread waits for datagrams before it looks at its stop flag
// again; stop() also wakes it at once.
constexpr std::chrono::milliseconds kDiscoveryPollInterval{500};

struct DiscoveryOptions {
  // 0 takes any free port (tests); port() says which.
  int port = wsd::kPort;
  std::string group = wsd::kGroup;
  // The IPv4 address listened on, as the HTTP services' listen address. On
  // a loopback address there is no multicast to join: no Hello or Bye is
  // sent and only unicast probes are answered. On 0.0.0.0 the group is
  // joined on the system's default interface; on another address, on the
  // interface that holds it.
  std::string bindAddress = "127.0.0.1";
  int answersPerSecond = kDiscoveryAnswersPerSecond;
  int answersPerSecondPerSender = kDiscoveryAnswersPerSecondPerSender;
};

// What the responder has met, for tests and the log.
struct DiscoveryCounts {
  std::uint64_t answered = 0;   // probes that got ProbeMatches
  std::uint64_t datagrams = 0;  // answer datagrams the socket took
  std::uint64_t unsent = 0;     // answer datagrams the socket did not take
  std::uint64_t unmatched = 0;  // probes no target matched
  std::uint64_t ignored = 0;    // datagrams that were no readable probe
  std::uint64_t oversized = 0;  // datagrams past kDiscoveryDatagramLimit
  std::uint64_t throttled = 0;  // matched probes not answered: past a budget
};

// Empty, or why a target cannot be announced: its texts go into
// blank-separated lists, and its Hello and its ProbeMatch must each fit in
// one datagram. start() and replaceTargets() refuse such a target.
std::string discoveryTargetProblem(const DiscoveryTarget& target);

class DiscoveryResponder {
 public:
  explicit DiscoveryResponder(DiscoveryOptions options = {});
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Binds (the port shared with other responders of this host), joins the
  // group where the address allows it, sends one Hello per target and
  // starts answering: one ProbeMatches per probe for all the targets it
  // matches, in as few datagrams as kDiscoveryDatagramLimit allows. False,
  // and why in *error, when the address is no IPv4 address, a target's
  // texts cannot go into a list (blanks) or make a Hello or ProbeMatch
  // past the datagram limit, the port cannot be bound, or it runs already. *note (when given) says
  // what could not be done without stopping: no multicast, so unicast probes only; "" when nothing.
  bool start(const std::vector<DiscoveryTarget>& targets, std::string* error,
             std::string* note = nullptr);
  // Another set of targets while running, as a configuration is reloaded:
  // a Bye for each target that goes, a Hello for each that comes (where
  // Hello could go), and probes answered from the new set; a target in both
  // is not announced again. False, and why in *error, when a new target
  // could not be started with (nothing changes then) or it is not running.
  bool replaceTargets(const std::vector<DiscoveryTarget>& targets, std::string* error);
  // One Bye per target (where Hello could go), the thread joined, the
  // sockets closed. Nothing when not running.
  void stop();

  bool running() const;
  // The port bound; 0 when not running.
  int port() const;
  DiscoveryCounts counts() const;

 private:
  bool openSockets(in_addr address, in_addr group, std::string* error, std::string* notes);
  void closeAll();
  void run();
  void handle(const std::string& datagram, const sockaddr_in& peer);
  bool sendToGroup(const std::string& message);
  AppSequence nextSequence();

  const DiscoveryOptions options_;
  mutable std::mutex mutex_;  // start, replaceTargets and stop
  // Read by the thread for each probe; written under mutex_ as well.
  mutable std::mutex targetsMutex_;
  std::vector<DiscoveryTarget> targets_;
  int socket_ = -1;       // bound to the listen address: receives, and sends everything
  int groupSocket_ = -1;  // bound to the group, on a specific address only: receives
  int wakeRead_ = -1, wakeWrite_ = -1;
  bool multicast_ = false;
  std::uint32_t groupAddress_ = 0;  // network order
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::uint32_t instanceId_ = 0;
  std::atomic<std::uint32_t> messageNumber_{0};

  std::optional<AnswerBudget> budget_;  // the thread's alone once started

  std::atomic<std::uint64_t> answered_{0}, datagrams_{0}, unsent_{0}, unmatched_{0}, ignored_{0},
      oversized_{0}, throttled_{0};
};

}  // namespace kxd::onvif

#endif
