// The event loop, on one thread of its own: the accept loop, each peer's
// shares of connections and its budgets of requests, and every
// connection's reads, writes and deadlines. A new connection is counted
// against the caps per peer and in all before its first read; where a cap
// is reached, the oldest waiting connection of the peer that holds the
// most makes room, or the newcomer is closed at once. Handlers run in the
// pool (workers.h), event streams on threads of their own.
#include "http/server.h"

#include <netdb.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "http/bucket.h"
#include "http/connection.h"
#include "http/workers.h"

namespace kxd::http {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using detail::Bucket;
using detail::Clock;
using detail::Connection;
using Share = Connection::Share;

// After a failed accept (no descriptors left), the loop waits this long
// rather than spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
// How often budgets that have refilled, and addresses with no connection
// left, are forgotten, and stream threads that ended are joined.
constexpr auto kSweepRound = std::chrono::seconds(1);
// Descriptors beyond the connections' for the rest of the process: its
// lines, state files, discovery sockets.
constexpr rlim_t kSpareDescriptors = 256;

// The peer as its shares and budgets see it: an IPv4-mapped IPv6 peer
// counts as its IPv4 address, another IPv6 peer as its /64, which a site
// is given whole (RFC 6177), so that one site cannot take many shares.
std::string peerText(const tcp::endpoint& peer) {
  net::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

std::string peerKey(const tcp::endpoint& peer) {
  net::ip::address a = peer.address();
  if (!a.is_v6() || a.to_v6().is_v4_mapped() || a.to_v6().is_loopback()) return peerText(peer);
  net::ip::address_v6::bytes_type bytes = a.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return net::ip::address_v6(bytes).to_string() + "/64";
}

// Enough descriptors for every connection the limits allow, as far as the
// hard limit lets the soft one rise.
void raiseDescriptorLimit(const Limits& limits) {
  rlimit now{};
  if (getrlimit(RLIMIT_NOFILE, &now) != 0) return;
  rlim_t want = static_cast<rlim_t>(limits.connections + limits.streams) + kSpareDescriptors;
  if (now.rlim_cur == RLIM_INFINITY || now.rlim_cur >= want) return;
  now.rlim_cur = now.rlim_max == RLIM_INFINITY ? want : std::min(want, now.rlim_max);
  setrlimit(RLIMIT_NOFILE, &now);
}

}  // namespace

struct Server::Impl : detail::Host {
  Impl(ServerOptions o, Handler h)
      : opts(std::move(o)),
        handler_(std::move(h)),
        workers(opts.limits.handlerThreads, opts.limits.handlerQueue,
                opts.limits.handlerThreadsPerPeer) {}

  // The connections of one peer and its two shares' counts.
  struct Peer {
    std::vector<Connection*> connections;
    std::size_t own = 0;
    std::size_t unproven = 0;  // Unproven and Other
  };
  struct Budget {
    Bucket requests;
    Bucket unauthenticated;
  };
  struct StreamThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // detail::Host, on the loop's thread but stopping() and runStream().
  const ServerOptions& options() const override { return opts; }
  const Handler& handler() const override { return handler_; }
  bool stopping() const override { return stoppingFlag; }
  void classified(Connection& c, const Request& head) override;
  long overBudget(Connection& c) override;
  void answered(Connection& c, const Response& response) override;
  bool dispatch(Connection& c, std::function<void()> job) override {
    return workers.post(budgetKey(c), std::move(job));
  }
  // A peer's budgets and handler share: its own connections and the rest
  // of its address apart, where the service tells them apart.
  std::string budgetKey(const Connection& c) const {
    std::string key = c.key();
    if (opts.classify && c.share != Share::Own) key += " other";
    return key;
  }
  bool becomeStream(Connection& c) override;
  bool runStream(std::function<void()> producer) override;
  void closed(Connection& c) override;

  bool bind(std::string* error);
  void accept();
  void admit(tcp::socket socket);
  void sweep();
  // The waiting connection of p to close first, in the share given (Own,
  // or any other when own is false; either when unset), but not except.
  Connection* victim(const Peer& p, std::optional<bool> own, const Connection* except) const;
  // Closes the first waiting connection of the peer with the most; false
  // when none waits.
  bool evictFromLargest();
  void leaveShare(Connection& c);
  Budget& budgetOf(Connection& c, Clock::time_point now);
  void joinStreams(bool all);

  ServerOptions opts;
  Handler handler_;
  net::io_context io;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  net::steady_timer pause{io};    // after a failed accept
  net::steady_timer sweeper{io};  // the sweep's round
  std::thread loop;
  std::atomic<bool> stoppingFlag{false};
  bool running = false;
  int port = 0;
  std::string address;
  detail::Workers workers;

  // The loop's alone.
  std::set<Connection*> open;
  std::map<std::string, Peer> peers;
  std::map<std::string, Budget> budgets;
  std::size_t requestConnections = 0;
  std::size_t streams = 0;
  // Read by counts() from any thread.
  std::atomic<std::size_t> requestCount{0};
  std::atomic<std::size_t> streamCount{0};

  std::mutex streamThreadsMutex;  // guards streamThreads
  std::list<StreamThread> streamThreads;
};

void Server::Impl::classified(Connection& c, const Request& head) {
  if (!opts.classify || c.share == Share::Own) return;
  ServerOptions::PeerClass k = ServerOptions::PeerClass::Other;
  try {
    k = opts.classify(head);
  } catch (...) {
    // As not shown.
  }
  if (k != ServerOptions::PeerClass::Own) {
    c.share = Share::Other;
    return;
  }
  // Proof shown: into the address's full share, where an older waiting
  // connection of its own makes room if need be. One that proved itself is
  // never refused for its share: the total still bounds it.
  Peer& p = peers[c.key()];
  --p.unproven;
  ++p.own;
  c.share = Share::Own;
  if (p.own > opts.limits.connectionsPerPeer)
    if (Connection* v = victim(p, true, &c)) v->close();
}

Server::Impl::Budget& Server::Impl::budgetOf(Connection& c, Clock::time_point now) {
  const std::string key = budgetKey(c);
  auto it = budgets.find(key);
  if (it == budgets.end()) {
    const Limits& l = opts.limits;
    it = budgets
             .emplace(key, Budget{Bucket(l.requestsPerSecond, l.requestBurst, now),
                                  Bucket(l.unauthenticatedPerSecond, l.unauthenticatedBurst, now)})
             .first;
  }
  return it->second;
}

long Server::Impl::overBudget(Connection& c) {
  Clock::time_point now = Clock::now();
  Budget& b = budgetOf(c, now);
  if (!b.unauthenticated.has(now)) return b.unauthenticated.secondsToNext();
  if (!b.requests.take(now)) return b.requests.secondsToNext();
  return 0;
}

void Server::Impl::answered(Connection& c, const Response& response) {
  if (response.status != 401 && !response.credentialsRefused) return;
  Clock::time_point now = Clock::now();
  budgetOf(c, now).unauthenticated.spend(now);
}

void Server::Impl::leaveShare(Connection& c) {
  auto it = peers.find(c.key());
  if (it == peers.end()) return;
  Peer& p = it->second;
  auto at = std::find(p.connections.begin(), p.connections.end(), &c);
  if (at == p.connections.end()) return;
  p.connections.erase(at);
  if (c.share == Share::Own)
    --p.own;
  else
    --p.unproven;
  --requestConnections;
  requestCount = requestConnections;
  // An empty peer is forgotten by the sweep, so that a reference to it
  // held by admit() stays good.
}

bool Server::Impl::becomeStream(Connection& c) {
  if (streams >= opts.limits.streams) return false;
  leaveShare(c);
  c.stream = true;
  ++streams;
  streamCount = streams;
  return true;
}

bool Server::Impl::runStream(std::function<void()> producer) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(streamThreadsMutex);
  try {
    std::thread t([producer = std::move(producer), done] {
      producer();
      *done = true;
    });
    streamThreads.push_back({std::move(t), done});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Server::Impl::closed(Connection& c) {
  open.erase(&c);
  if (c.stream) {
    --streams;
    streamCount = streams;
  } else {
    leaveShare(c);
  }
}

Connection* Server::Impl::victim(const Peer& p, std::optional<bool> own,
                                 const Connection* except) const {
  Connection* best = nullptr;
  std::pair<bool, Connection::Eviction> bestOrder{};
  for (Connection* c : p.connections) {
    if (c == except) continue;
    const bool isOwn = c->share == Share::Own;
    if (own && *own != isOwn) continue;
    std::optional<Connection::Eviction> e = c->eviction();
    if (!e) continue;
    // Those that have not shown they are the service's own go first.
    std::pair<bool, Connection::Eviction> order{isOwn, *e};
    if (!best || order < bestOrder) {
      best = c;
      bestOrder = order;
    }
  }
  return best;
}

bool Server::Impl::evictFromLargest() {
  Connection* chosen = nullptr;
  std::size_t most = 0;
  for (const auto& [key, p] : peers) {
    if (p.connections.size() <= most) continue;
    if (Connection* v = victim(p, std::nullopt, nullptr)) {
      chosen = v;
      most = p.connections.size();
    }
  }
  if (!chosen) return false;
  chosen->close();
  return true;
}

bool Server::Impl::bind(std::string* error) {
  // Names and every numeric spelling ("127.1") resolve as the system's
  // resolver reads them, which asio's address parser does not.
  std::string host = opts.listen;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string where = opts.listen + (opts.port ? ":" + std::to_string(opts.port) : "");
  if (getaddrinfo(host.c_str(), std::to_string(opts.port).c_str(), &hints, &found) != 0 || !found) {
    *error = "cannot listen on " + where + ": not an address or a known name";
    return false;
  }
  tcp::endpoint endpoint;
  endpoint.resize(found->ai_addrlen);
  std::memcpy(endpoint.data(), found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);

  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + where + ": " + ec.message();
    acceptor.close(ec);
    return false;
  }
  tcp::endpoint bound = acceptor.local_endpoint(ec);
  port = bound.port();
  address = bound.address().to_string();
  return true;
}

void Server::Impl::accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (stoppingFlag || ec == net::error::operation_aborted) return;
    if (!ec) {
      admit(std::move(socket));
      return accept();
    }
    pause.expires_after(kAcceptPause);
    pause.async_wait([this](boost::system::error_code waited) {
      if (!waited && !stoppingFlag) accept();
    });
  });
}

void Server::Impl::admit(tcp::socket socket) {
  boost::system::error_code ec;
  tcp::endpoint endpoint = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  const Limits& l = opts.limits;
  const std::string key = peerKey(endpoint);
  // Until its first header block, a connection has shown nothing: with
  // classify it is in the small share.
  const Share share = opts.classify ? Share::Unproven : Share::Own;
  Peer& p = peers[key];
  const bool own = share == Share::Own;
  if ((own ? p.own : p.unproven) >= (own ? l.connectionsPerPeer : l.connectionsPerPeerSmall)) {
    Connection* v = victim(p, own, nullptr);
    if (!v) {
      socket.close(ec);  // at once: no read, no answer
      return;
    }
    v->close();
  }
  if (requestConnections >= l.connections && !evictFromLargest()) {
    socket.close(ec);
    return;
  }
  auto c = std::make_shared<Connection>(std::move(socket), peerText(endpoint), key, share, *this);
  p.connections.push_back(c.get());
  ++(own ? p.own : p.unproven);
  ++requestConnections;
  requestCount = requestConnections;
  open.insert(c.get());
  c->start();
}

void Server::Impl::sweep() {
  sweeper.expires_after(kSweepRound);
  sweeper.async_wait([this](boost::system::error_code ec) {
    if (ec || stoppingFlag) return;
    // A full bucket is what a new one would be.
    Clock::time_point now = Clock::now();
    for (auto it = budgets.begin(); it != budgets.end();)
      it = it->second.requests.full(now) && it->second.unauthenticated.full(now) ? budgets.erase(it)
                                                                                 : std::next(it);
    for (auto it = peers.begin(); it != peers.end();)
      it = it->second.connections.empty() ? peers.erase(it) : std::next(it);
    joinStreams(false);
    sweep();
  });
}

void Server::Impl::joinStreams(bool all) {
  std::list<StreamThread> ended;
  {
    std::lock_guard<std::mutex> lock(streamThreadsMutex);
    for (auto it = streamThreads.begin(); it != streamThreads.end();) {
      auto next = std::next(it);
      if (all || *it->done) ended.splice(ended.end(), streamThreads, it);
      it = next;
    }
  }
  for (StreamThread& t : ended)
    if (t.thread.joinable()) t.thread.join();
}

Server::Server(ServerOptions options, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

Server::~Server() {
  stop();
}

bool Server::start(std::string* error) {
  if (impl_->running) return true;
  raiseDescriptorLimit(impl_->opts.limits);
  if (!impl_->bind(error)) return false;
  impl_->running = true;
  impl_->work.emplace(impl_->io.get_executor());
  impl_->accept();
  impl_->sweep();
  impl_->loop = std::thread([this] { impl_->io.run(); });
  return true;
}

void Server::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->stoppingFlag = true;
  // Every connection is closed on the loop, so that no read or write
  // still waits on a peer and every stream's producer hears of it.
  net::post(impl_->io, [this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->pause.cancel();
    impl_->sweeper.cancel();
    std::vector<Connection*> all(impl_->open.begin(), impl_->open.end());
    for (Connection* c : all) c->close();
  });
  // A handler that runs finishes first; what waits in the queue is dropped.
  impl_->workers.stop();
  impl_->joinStreams(true);
  // The loop ends once the closed connections' last callbacks have run.
  impl_->work.reset();
  if (impl_->loop.joinable()) impl_->loop.join();
  impl_->joinStreams(true);
}

int Server::port() const {
  return impl_->port;
}

std::string Server::address() const {
  return impl_->address;
}

Server::Counts Server::counts() const {
  return Counts{impl_->requestCount, impl_->streamCount};
}

}  // namespace kxd::http
