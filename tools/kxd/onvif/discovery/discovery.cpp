// The responder's sockets, its thread and its bound on answers.
#include "onvif/discovery/discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace kxd::onvif {

namespace {

// Datagrams read from one socket before the thread looks at its stop flag
// again, so that a flood cannot hold stop() back.
constexpr int kDatagramsPerWake = 64;

std::string errnoText() {
  return std::strerror(errno);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool hasBlank(const std::string& text) {
  return text.find_first_of(" \t\r\n") != std::string::npos;
}

// Empty, or what is wrong with the options; the addresses read.
std::string optionsProblem(const DiscoveryOptions& options, in_addr* address, in_addr* group) {
  if (options.port < 0 || options.port > 65535)
    return "port " + std::to_string(options.port) + " is not 0 to 65535";
  if (options.answersPerSecond < 1 || options.answersPerSecondPerSender < 1)
    return "answers per second, in all and per sender, must be 1 or more";
  // inet_aton, as the HTTP services bind: "127.1" is 127.0.0.1.
  if (::inet_aton(options.bindAddress.c_str(), address) == 0)
    return "\"" + options.bindAddress +
           "\" is no IPv4 address; discovery listens on IPv4 (give 0.0.0.0 or an interface's "
           "address, or turn discovery off)";
  if (::inet_aton(options.group.c_str(), group) == 0 || !IN_MULTICAST(ntohl(group->s_addr)))
    return "group \"" + options.group +
           "\" is no IPv4 multicast address (224.0.0.0 to 239.255.255.255)";
  return "";
}

int udpSocket(std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = "discovery: socket: " + errnoText();
    return -1;
  }
  // Other responders of this host (another kxd onvif, a camera's own
  // software) may listen on the discovery port as well.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return fd;
}

bool bindTo(int fd, in_addr address, int port, const std::string& name, std::string* error) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = address;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
  *error = "discovery: cannot bind " + name + ":" + std::to_string(port) + ": " + errnoText();
  return false;
}

std::string dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

// The ProbeMatch is measured under the longest MessageID a probe may
// have, every byte of it escaped at its longest.
std::string discoveryTargetProblem(const DiscoveryTarget& target) {
  if (target.endpoint.empty() || hasBlank(target.endpoint))
    return "endpoint \"" + target.endpoint + "\" is empty or holds a blank";
  if (target.xaddrs.empty() || hasBlank(target.xaddrs))
    return "address \"" + target.xaddrs + "\" is empty or holds a blank";
  for (const std::string& scope : target.scopes)
    if (scope.empty() || hasBlank(scope))
      return "scope \"" + scope + "\" is empty or holds a blank (percent-encode it)";
  const std::size_t hello = helloMessage(target, newMessageId(), {UINT32_MAX, UINT32_MAX}).size();
  std::size_t left = 0;
  splitProbeMatches({&target}, std::string(kMessageIdLimit, '"'), kDiscoveryDatagramLimit, &left);
  if (hello > kDiscoveryDatagramLimit || left > 0)
    return "the announcement of " + target.endpoint + " would pass the datagram limit of " +
           std::to_string(kDiscoveryDatagramLimit) + " bytes (a shorter name or fewer scopes)";
  return "";
}

DiscoveryResponder::DiscoveryResponder(DiscoveryOptions options) : options_(std::move(options)) {}

DiscoveryResponder::~DiscoveryResponder() {
  stop();
}

bool DiscoveryResponder::start(const std::vector<DiscoveryTarget>& targets, std::string* error,
                               std::string* note) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ >= 0) {
    *error = "discovery runs already";
    return false;
  }
  in_addr address{}, group{};
  std::string problem = optionsProblem(options_, &address, &group);
  for (const DiscoveryTarget& target : targets)
    if (problem.empty()) problem = discoveryTargetProblem(target);
  if (!problem.empty()) {
    *error = "discovery: " + problem;
    return false;
  }
  std::string notes;
  if (!openSockets(address, group, error, &notes)) {
    closeAll();
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(targetsMutex_);
    targets_ = targets;
  }
  // The start's time in seconds, and above the last start's: a restarted
  // device has a larger InstanceId, which tells clients that its message
  // numbers start again.
  instanceId_ = std::max(static_cast<std::uint32_t>(std::time(nullptr)), instanceId_ + 1);
  messageNumber_ = 0;
  budget_.emplace(options_.answersPerSecond, options_.answersPerSecondPerSender,
                  AnswerBudget::Clock::now());
  stopping_ = false;
  if (multicast_) {
    for (const DiscoveryTarget& target : targets_)
      if (!sendToGroup(helloMessage(target, newMessageId(), nextSequence())) && notes.empty())
        notes = "discovery could not send Hello to " + options_.group + " (" + errnoText() +
                "); probes are answered";
  }
  thread_ = std::thread([this] { run(); });
  if (note) *note = notes;
  return true;
}

bool DiscoveryResponder::openSockets(in_addr address, in_addr group, std::string* error,
                                     std::string* notes) {
  const std::string where = dotted(address);
  socket_ = udpSocket(error);
  if (socket_ < 0 || !bindTo(socket_, address, options_.port, where, error)) return false;
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(bound.sin_port);

  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = "discovery: pipe: " + errnoText();
    return false;
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];

  multicast_ = false;
  if ((ntohl(address.s_addr) >> 24) == 127) {
    *notes = "discovery on " + where +
             " answers unicast probes only: a loopback address joins no multicast group, so "
             "no Hello or Bye is sent";
    return true;
  }
  // On 0.0.0.0 the one socket joins the group. A socket bound to one
  // interface's address would not receive the group's datagrams, so there
  // a second one, bound to the group, joins it on that interface.
  const bool any = address.s_addr == htonl(INADDR_ANY);
  int joiner = socket_;
  if (!any) {
    groupSocket_ = udpSocket(error);
    if (groupSocket_ < 0 || !bindTo(groupSocket_, group, port_, dotted(group), error)) return false;
    // Only the group joined here, not every group some socket of this
    // host has joined.
    const int off = 0;
    ::setsockopt(groupSocket_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    joiner = groupSocket_;
  }
  ip_mreq membership{};
  membership.imr_multiaddr = group;
  membership.imr_interface = address;
  if (::setsockopt(joiner, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    *notes = "discovery could not join " + options_.group + " on " + where + " (" + errnoText() +
             "): unicast probes only, no Hello or Bye";
    closeFd(groupSocket_);
    return true;
  }
  multicast_ = true;
  groupAddress_ = group.s_addr;
  // One hop: discovery is for the local link. Loop on, so that a client on
  // this host hears the Hello too.
  const unsigned char ttl = 1, loop = 1;
  ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  if (!any) ::setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address);
  return true;
}

void DiscoveryResponder::closeAll() {
  closeFd(wakeRead_);
  closeFd(wakeWrite_);
  closeFd(groupSocket_);
  closeFd(socket_);
  multicast_ = false;
  port_ = 0;
}

void DiscoveryResponder::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ < 0) return;
  stopping_ = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t woken = ::write(wakeWrite_, &byte, 1);
  thread_.join();
  if (multicast_)
    for (const DiscoveryTarget& target : targets_)
      sendToGroup(byeMessage(target, newMessageId(), nextSequence()));
  closeAll();
  std::lock_guard<std::mutex> guard(targetsMutex_);
  targets_.clear();
}

bool DiscoveryResponder::replaceTargets(const std::vector<DiscoveryTarget>& targets,
                                        std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (socket_ < 0) {
    *error = "discovery is not running";
    return false;
  }
  for (const DiscoveryTarget& target : targets)
    if (std::string problem = discoveryTargetProblem(target); !problem.empty()) {
      *error = "discovery: " + problem;
      return false;
    }
  const auto among = [](const DiscoveryTarget& t, const std::vector<DiscoveryTarget>& list) {
    return std::find(list.begin(), list.end(), t) != list.end();
  };
  std::vector<DiscoveryTarget> gone;
  {
    std::lock_guard<std::mutex> guard(targetsMutex_);
    for (const DiscoveryTarget& old : targets_)
      if (!among(old, targets)) gone.push_back(old);
  }
  // Bye first: a camera that moved to another address is gone from the old
  // one before it is announced at the new.
  if (multicast_)
    for (const DiscoveryTarget& target : gone)
      sendToGroup(byeMessage(target, newMessageId(), nextSequence()));
  std::vector<DiscoveryTarget> old;
  {
    std::lock_guard<std::mutex> guard(targetsMutex_);
    old.swap(targets_);
    targets_ = targets;
  }
  if (multicast_)
    for (const DiscoveryTarget& target : targets)
      if (!among(target, old)) sendToGroup(helloMessage(target, newMessageId(), nextSequence()));
  return true;
}

bool DiscoveryResponder::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return socket_ >= 0;
}

int DiscoveryResponder::port() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return port_;
}

DiscoveryCounts DiscoveryResponder::counts() const {
  DiscoveryCounts c;
  c.answered = answered_;
  c.datagrams = datagrams_;
  c.unsent = unsent_;
  c.unmatched = unmatched_;
  c.ignored = ignored_;
  c.oversized = oversized_;
  c.throttled = throttled_;
  return c;
}

AppSequence DiscoveryResponder::nextSequence() {
  return {instanceId_, ++messageNumber_};
}

bool DiscoveryResponder::sendToGroup(const std::string& message) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = groupAddress_;
  to.sin_port = htons(static_cast<std::uint16_t>(port_));
  return ::sendto(socket_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(message.size());
}

void DiscoveryResponder::run() {
  std::vector<char> buffer(kDiscoveryDatagramLimit);
  pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {socket_, POLLIN, 0}, {groupSocket_, POLLIN, 0}};
  const nfds_t count = groupSocket_ >= 0 ? 3 : 2;
  while (!stopping_) {
    const int ready = ::poll(fds, count, static_cast<int>(kDiscoveryPollInterval.count()));
    if (ready <= 0) continue;  // timeout, or EINTR
    for (nfds_t i = 1; i < count && !stopping_; ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      for (int k = 0; k < kDatagramsPerWake && !stopping_; ++k) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        // MSG_TRUNC: the datagram's whole length, though only the limit is
        // copied, so that one past it is known and dropped unread.
        const ssize_t n =
            ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n < 0) {
          if (errno == EINTR) continue;
          break;  // EAGAIN: nothing more now; anything else: try at the next wake
        }
        if (static_cast<std::size_t>(n) > buffer.size()) {
          ++oversized_;
          continue;
        }
        handle(std::string(buffer.data(), static_cast<std::size_t>(n)), peer);
      }
    }
  }
}

void DiscoveryResponder::handle(const std::string& datagram, const sockaddr_in& peer) {
  std::string why;
  const std::optional<Probe> probe = readProbe(datagram, &why);
  if (!probe || peer.sin_family != AF_INET || peer.sin_port == 0) {
    ++ignored_;
    return;
  }
  // A copy of those that match, so that a reload meanwhile waits only for
  // the matching, not for the answers to go out.
  std::vector<DiscoveryTarget> matched;
  {
    std::lock_guard<std::mutex> guard(targetsMutex_);
    for (const DiscoveryTarget& target : targets_)
      if (probeMatches(*probe, target)) matched.push_back(target);
  }
  std::vector<const DiscoveryTarget*> matching;
  for (const DiscoveryTarget& target : matched) matching.push_back(&target);
  if (matching.empty()) {
    ++unmatched_;
    return;
  }
  // start() refused any target that cannot fit alone, so none is left out.
  const std::vector<std::vector<const DiscoveryTarget*>> answers =
      splitProbeMatches(matching, probe->messageId, kDiscoveryDatagramLimit);
  if (!budget_->take(peer.sin_addr.s_addr, answers.size(), AnswerBudget::Clock::now())) {
    ++throttled_;
    return;
  }
  // Counted before the answers go, so that whoever has an answer sees it
  // counted.
  ++answered_;
  for (const std::vector<const DiscoveryTarget*>& group : answers) {
    // To the probe's sender, never to a ReplyTo it names: a forged ReplyTo
    // would let anyone aim our answers at a third party.
    const std::string answer =
        probeMatchesMessage(group, probe->messageId, newMessageId(), nextSequence());
    const bool sent =
        ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
                 sizeof peer) == static_cast<ssize_t>(answer.size());
    ++(sent ? datagrams_ : unsent_);
  }
}

}  // namespace kxd::onvif
