// The accept loop and the watch over deadlines, on one thread of their
// own: a new connection is counted against the caps in all and per peer
// before it gets a thread, or is closed at once; every few milliseconds the
// watch cuts the connections whose deadline has passed and joins the
// threads that ended.
#include "http/server.h"

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/address.h"
#include "http/connection.h"
#include "http/link.h"

namespace kxd::http {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using detail::Clock;
using detail::Link;

// How often the watch looks at the deadlines: the slack past a deadline
// before a connection is cut.
constexpr auto kWatchRound = std::chrono::milliseconds(20);
// After a failed accept (no descriptors left), the loop waits this long
// rather than spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

// The peer's address as one key for every spelling: an IPv4-mapped IPv6
// peer counts as its IPv4 address.
std::string peerKey(const tcp::endpoint& peer) {
  net::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

}  // namespace

struct Server::Impl : detail::Pool {
  Impl(ServerOptions o, Handler h) : options(std::move(o)), handler(std::move(h)) {}

  bool becomeStream(Link& link) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (streams >= options.limits.streams) return false;
    link.stream = true;
    release(link.peer());
    ++streams;
    return true;
  }
  bool stopping() const override { return stoppingFlag; }

  bool bind(std::string* error);
  void accept();
  void admit(tcp::socket socket);
  void watch();
  // One request connection less for the peer. Under mutex.
  void release(const std::string& peer) {
    --connections;
    auto it = perPeer.find(peer);
    if (it != perPeer.end() && --it->second == 0) perPeer.erase(it);
  }
  void ended(Link& link) {
    std::lock_guard<std::mutex> lock(mutex);
    if (link.stream)
      --streams;
    else
      release(link.peer());
    link.finished = true;
  }
  // Joins the threads that ended. Under mutex.
  void reap() {
    for (auto it = links.begin(); it != links.end();) {
      if ((*it)->finished) {
        if ((*it)->thread.joinable()) (*it)->thread.join();
        it = links.erase(it);
      } else {
        ++it;
      }
    }
  }

  ServerOptions options;
  Handler handler;
  net::io_context io;
  tcp::acceptor acceptor{io};
  net::steady_timer timer{io};  // the watch's round
  net::steady_timer pause{io};  // after a failed accept
  std::thread loop;
  std::atomic<bool> stoppingFlag{false};
  bool running = false;
  int port = 0;
  std::string address;

  mutable std::mutex mutex;  // guards the four below and each link's stream flag
  std::list<std::shared_ptr<Link>> links;
  std::map<std::string, std::size_t> perPeer;
  std::size_t connections = 0;
  std::size_t streams = 0;
};

bool Server::Impl::bind(std::string* error) {
  // Names and every numeric spelling ("127.1") resolve as the system's
  // resolver reads them, which asio's address parser does not.
  std::string host = options.listen;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string where = options.listen + ":" + std::to_string(options.port);
  if (getaddrinfo(host.c_str(), std::to_string(options.port).c_str(), &hints, &found) != 0 ||
      !found) {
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
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  std::string key = peerKey(peer);
  std::lock_guard<std::mutex> lock(mutex);
  std::size_t& mine = perPeer[key];
  if (connections >= options.limits.connections || mine >= options.limits.connectionsPerPeer) {
    if (mine == 0) perPeer.erase(key);
    socket.close(ec);  // at once: no thread, no read, no answer
    return;
  }
  auto link = std::make_shared<Link>(std::move(socket), key);
  try {
    link->thread = std::thread([this, link] {
      detail::serveConnection(*link, options, handler, *this);
      ended(*link);
    });
  } catch (const std::system_error&) {
    link->close();  // no thread to be had: as past a cap
    if (mine == 0) perPeer.erase(key);
    return;
  }
  ++mine;
  ++connections;
  links.push_back(link);
}

void Server::Impl::watch() {
  timer.expires_after(kWatchRound);
  timer.async_wait([this](boost::system::error_code ec) {
    if (ec || stoppingFlag) return;
    Clock::time_point now = Clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& link : links) link->cutIfLate(now);
      reap();
    }
    watch();
  });
}

Server::Server(ServerOptions options, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

Server::~Server() {
  stop();
}

bool Server::start(std::string* error) {
  if (impl_->running) return true;
  if (!impl_->bind(error)) return false;
  impl_->running = true;
  impl_->accept();
  impl_->watch();
  impl_->loop = std::thread([this] { impl_->io.run(); });
  return true;
}

void Server::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->stoppingFlag = true;
  net::post(impl_->io, [this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->timer.cancel();
    impl_->pause.cancel();
  });
  if (impl_->loop.joinable()) impl_->loop.join();
  // Every connection is cut, so that no read or write still waits on a
  // peer; a handler that runs finishes first.
  std::list<std::shared_ptr<Link>> links;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& link : impl_->links) link->cutIfLate(Clock::now(), true);
    links = impl_->links;
  }
  for (const auto& link : links)
    if (link->thread.joinable()) link->thread.join();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->links.clear();
}

int Server::port() const {
  return impl_->port;
}

std::string Server::address() const {
  return impl_->address;
}

Server::Counts Server::counts() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return Counts{impl_->connections, impl_->streams};
}

}  // namespace kxd::http
