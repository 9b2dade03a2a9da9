// The server against peers that break its rules: header blocks too long or
// too many lines, bodies past the limit by length or by chunks, lengths
// that lie, peers too slow or too idle, too many connections from one
// address; and the ordinary requests and event streams beside them.
#include "http/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/router.h"
#include "raw_client.h"

namespace kxd::http::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Limits small enough to reach quickly; each test narrows what it checks.
Limits quickLimits() {
  Limits l;
  l.headerLines = 20;
  l.headerBytes = 2048;
  l.bodyBytes = 1024;
  l.headerTimeout = 2s;
  l.requestTimeout = 3s;
  l.readTimeout = 2s;
  l.idleTimeout = 2s;
  l.writeTimeout = 2s;
  l.connections = 12;
  l.connectionsPerPeer = 4;
  l.streams = 2;
  l.lingerTimeout = 200ms;
  return l;
}

// A server whose handler echoes the request and counts its calls.
class TestServer {
 public:
  explicit TestServer(Limits limits = quickLimits(), Server::Handler handler = nullptr,
                      std::function<std::size_t(const Request&)> bodyLimit = nullptr) {
    ServerOptions o;
    o.limits = limits;
    o.bodyLimit = std::move(bodyLimit);
    o.defaultHeaders.add("X-Default", "yes");
    if (!handler)
      handler = [this](Request& req, Response& res) {
        ++calls;
        res.set(req.method + " " + req.path + " q=" + req.param("q") +
                    " h=" + req.header("x-thing") + " body=" + req.body,
                "text/plain");
      };
    server_ = std::make_unique<Server>(o, std::move(handler));
    std::string error;
    EXPECT_TRUE(server_->start(&error)) << error;
  }
  int port() const { return server_->port(); }
  Server& server() { return *server_; }
  std::atomic<int> calls{0};

 private:
  std::unique_ptr<Server> server_;
};

std::string get(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

std::string post(const std::string& fields, const std::string& body) {
  return "POST /p HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n" + body;
}

template <typename F>
std::chrono::milliseconds timed(F f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(Server, AnswersRequestsOnAKeptConnection) {
  TestServer server;
  RawClient c(server.port());
  ASSERT_TRUE(c.send(get("/a%20b?q=x+y%26z", "X-Thing: one\r\nx-thing: two\r\n")));
  std::string first = c.response();
  EXPECT_EQ(statusOf(first), 200) << first;
  EXPECT_NE(first.find("GET /a b q=x y&z h=one body="), std::string::npos) << first;
  EXPECT_NE(first.find("X-Default: yes\r\n"), std::string::npos);
  EXPECT_NE(first.find("Connection: keep-alive\r\n"), std::string::npos);
  // The same connection serves the next request, a body this time.
  ASSERT_TRUE(c.send(post("Content-Length: 5\r\n", "hello")));
  std::string second = c.response();
  EXPECT_NE(second.find("POST /p q= h= body=hello"), std::string::npos) << second;
  EXPECT_EQ(server.calls, 2);
}

TEST(Server, ClosesAConnectionAfterItsLastRequest) {
  Limits l = quickLimits();
  l.requestsPerConnection = 2;
  TestServer server(l);
  RawClient c(server.port());
  ASSERT_TRUE(c.send(get("/") + get("/")));
  EXPECT_NE(c.response().find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_NE(c.response().find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(c.waitClosed(1s));
  EXPECT_EQ(server.calls, 2);
}

TEST(Server, RefusesHeaderBlocksPastTheirCapsAndCloses) {
  struct Case {
    std::string extra;
    int status;
    const char* label;
  } cases[] = {
      {std::string(), 200, "no extra lines"},
      {[] {
         std::string s;
         for (int i = 0; i < 18; ++i) s += "X-Pad: " + std::to_string(i) + "\r\n";
         return s;
       }(),
       200, "19 lines with Host, under 20"},
      {[] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += "X-Pad: " + std::to_string(i) + "\r\n";
         return s;
       }(),
       431, "21 lines"},
      {"X-Pad: " + std::string(1900, 'a') + "\r\n", 200, "one line under the byte cap"},
      {"X-Pad: " + std::string(2100, 'a') + "\r\n", 431, "one line past the byte cap"},
  };
  for (const Case& c : cases) {
    TestServer server;
    RawClient client(server.port());
    ASSERT_TRUE(client.send(get("/", c.extra)));
    std::string r = client.response();
    EXPECT_EQ(statusOf(r), c.status) << c.label << ": " << r.substr(0, 60);
    if (c.status == 431) {
      EXPECT_TRUE(client.waitClosed(1s)) << c.label;
      EXPECT_EQ(server.calls, 0) << c.label;
    }
  }
}

TEST(Server, AHeaderFloodIsCutAtTheCapNotReadToItsEnd) {
  TestServer server;
  RawClient client(server.port());
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: x\r\n"));
  // Lines without end: the server answers once the cap is passed and
  // stops reading soon after, so the sender fails long before 16 MiB.
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-Pad: 0123456789\r\n";
  std::size_t sent = 0;
  while (sent < 16u * 1024 * 1024 && client.send(lines)) sent += lines.size();
  EXPECT_LT(sent, 16u * 1024 * 1024);
  EXPECT_EQ(statusOf(client.receive(1s, "\r\n\r\n")), 431);
  EXPECT_EQ(server.calls, 0);
}

TEST(Server, AnswersBadOrOversizedLengthsAtOnce) {
  struct Case {
    std::string fields;
    int status;
  } cases[] = {
      {"Content-Length: 1025\r\n", 413},
      {"Content-Length: 99999999999\r\n", 413},
      {"Content-Length: -1\r\n", 400},
      {"Content-Length: abc\r\n", 400},
      {"Content-Length: 99999999999999999999999999\r\n", 400},
      {"Content-Length: 5\r\nContent-Length: 6\r\n", 400},
      {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
      {"Transfer-Encoding: gzip\r\n", 400},
      {"Content-Length: 5\r\nExpect: something-else\r\n", 417},
  };
  for (const Case& c : cases) {
    // A read timeout far longer than "at once": the answer must not wait
    // for a body that never comes.
    Limits l = quickLimits();
    l.readTimeout = 10s;
    l.requestTimeout = 10s;
    l.headerTimeout = 10s;
    TestServer server(l);
    RawClient client(server.port());
    ASSERT_TRUE(client.send(post(c.fields, "")));
    std::string r;
    auto took = timed([&] { r = client.response(3s); });
    EXPECT_EQ(statusOf(r), c.status) << c.fields;
    EXPECT_LT(took, 1s) << c.fields;
    EXPECT_TRUE(client.waitClosed(1s)) << c.fields;
    EXPECT_EQ(server.calls, 0) << c.fields;
  }
}

TEST(Server, HoldsChunkedBodiesToTheLimit) {
  auto chunked = [](std::size_t chunks, std::size_t size) {
    std::string body;
    char head[16];
    for (std::size_t i = 0; i < chunks; ++i) {
      std::snprintf(head, sizeof head, "%zx\r\n", size);
      body += head + std::string(size, 'a') + "\r\n";
    }
    return body + "0\r\n\r\n";
  };
  struct Case {
    std::string body;
    int status;
    const char* label;
  } cases[] = {
      {chunked(4, 256), 200, "1024 bytes in four chunks"},
      {chunked(5, 256), 413, "1280 bytes in five chunks"},
      {chunked(1, 4096), 413, "one chunk past the limit"},
      {"fffffffffffffffffff\r\n", 400, "a chunk size past 64 bits"},
      {"zz\r\n", 400, "no chunk size"},
  };
  for (const Case& c : cases) {
    TestServer server;
    RawClient client(server.port());
    ASSERT_TRUE(client.send(post("Transfer-Encoding: chunked\r\n", c.body)));
    std::string r = client.response();
    EXPECT_EQ(statusOf(r), c.status) << c.label;
    EXPECT_EQ(server.calls, c.status == 200 ? 1 : 0) << c.label;
    if (c.status == 200) {
      EXPECT_NE(r.find("body=" + std::string(1024, 'a')), std::string::npos) << c.label;
    }
  }
}

TEST(Server, HoldsEachRouteToItsOwnBodyLimit) {
  Router router;
  router.add(
      "POST", "/small", [](const Request&, Response& res) { res.set("small", "text/plain"); }, 10);
  router.post("/large", [](const Request&, Response& res) { res.set("large", "text/plain"); });
  Limits l = quickLimits();
  TestServer server(
      l, [&](Request& req, Response& res) { router.handle(req, res); },
      [&](const Request& head) { return router.bodyLimit(head, l.bodyBytes); });
  struct Case {
    const char* path;
    std::size_t size;
    int status;
  } cases[] = {{"/small", 10, 200},
               {"/small", 11, 413},
               {"/large", 11, 200},
               {"/large", 1025, 413},
               {"/none", 11, 404}};
  for (const Case& c : cases) {
    RawClient client(server.port());
    ASSERT_TRUE(client.send(std::string("POST ") + c.path +
                            " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(c.size) +
                            "\r\n\r\n" + std::string(c.size, 'b')));
    EXPECT_EQ(statusOf(client.response()), c.status) << c.path << " " << c.size;
  }
}

TEST(Server, ClosesASlowHeaderAtItsDeadline) {
  Limits l = quickLimits();
  l.headerTimeout = 300ms;
  l.readTimeout = 200ms;
  TestServer server(l);
  RawClient client(server.port());
  // A byte every 50 ms never trips the read timeout; only the deadline of
  // the whole header block ends it.
  std::string request = get("/", "X-Slow: " + std::string(40, 'a') + "\r\n");
  auto took = timed([&] {
    for (char ch : request) {
      if (!client.send(std::string(1, ch))) break;
      if (!client.receive(50ms).empty() || client.closed()) break;
    }
    client.waitClosed(2s);
  });
  EXPECT_TRUE(client.closed());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1s);
  EXPECT_EQ(server.calls, 0);
}

TEST(Server, ClosesABodyThatTricklesPastTheRequestDeadline) {
  Limits l = quickLimits();
  l.requestTimeout = 400ms;
  l.readTimeout = 300ms;
  TestServer server(l);
  RawClient client(server.port());
  ASSERT_TRUE(client.send(post("Content-Length: 100\r\n", "")));
  auto took = timed([&] {
    for (int i = 0; i < 100 && !client.closed(); ++i) {
      if (!client.send("b")) break;
      client.receive(50ms);
    }
  });
  EXPECT_TRUE(client.closed());
  EXPECT_GE(took, 350ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(server.calls, 0);
}

TEST(Server, ClosesAPeerThatStopsSendingAfterTheReadTimeout) {
  Limits l = quickLimits();
  l.readTimeout = 300ms;
  TestServer server(l);
  struct Case {
    std::string sent;
    const char* label;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n", "half a header block"},
      {post("Content-Length: 10\r\n", "12345"), "half a body"},
  };
  for (const Case& c : cases) {
    RawClient client(server.port());
    ASSERT_TRUE(client.send(c.sent));
    auto took = timed([&] { client.waitClosed(2s); });
    EXPECT_TRUE(client.closed()) << c.label;
    EXPECT_GE(took, 250ms) << c.label;
    EXPECT_LT(took, 1s) << c.label;
  }
  EXPECT_EQ(server.calls, 0);
}

TEST(Server, ClosesAnIdleKeptConnection) {
  Limits l = quickLimits();
  l.idleTimeout = 300ms;
  TestServer server(l);
  RawClient client(server.port());
  ASSERT_TRUE(client.send(get("/")));
  ASSERT_EQ(statusOf(client.response()), 200);
  auto took = timed([&] { client.waitClosed(2s); });
  EXPECT_TRUE(client.closed());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1s);
}

TEST(Server, SendsContinueWhenAsked) {
  TestServer server;
  RawClient client(server.port());
  ASSERT_TRUE(client.send(post("Content-Length: 3\r\nExpect: 100-continue\r\n", "")));
  EXPECT_EQ(client.receive(1s, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.send("abc"));
  std::string r = client.response();
  EXPECT_EQ(statusOf(r), 200);
  EXPECT_NE(r.find("body=abc"), std::string::npos);
}

// Threads in this process now, from /proc.
int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

// Waits until the server counts n request connections, or 2 s.
bool countsReach(Server& server, std::size_t n) {
  auto until = Clock::now() + 2s;
  while (server.counts().connections != n && Clock::now() < until)
    std::this_thread::sleep_for(10ms);
  return server.counts().connections == n;
}

TEST(Server, HoldsThousandsOfIdleConnectionsWithoutAThreadEach) {
  Limits l = quickLimits();
  l.connections = 4096;
  l.connectionsPerPeer = 4096;
  l.headerTimeout = 10s;
  l.readTimeout = 10s;
  TestServer server(l);
  const int before = threadCount();
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 2000; ++i) {
    idle.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(idle.back()->connected()) << "connection " << i;
  }
  ASSERT_TRUE(countsReach(server.server(), 2000)) << server.server().counts().connections;
  RawClient real(server.port(), "127.0.0.3");
  std::string r;
  auto took = timed([&] {
    ASSERT_TRUE(real.send(get("/")));
    r = real.response(1s);
  });
  EXPECT_EQ(statusOf(r), 200);
  EXPECT_LT(took, 1s);
  // The loop and one handler thread, whatever the number of connections.
  EXPECT_LE(threadCount() - before, 4) << "threads before: " << before;
}

TEST(Server, KeepsEveryDeadlineWhileHandlersBlock) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> blocked{0};
  Limits l = quickLimits();
  l.handlerThreads = 1;
  l.handlerTimeout = 300ms;
  l.headerTimeout = 300ms;
  l.readTimeout = 300ms;
  TestServer server(l, [&](Request& req, Response& res) {
    if (req.path == "/block") {
      ++blocked;
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [&] { return release; });
    }
    res.set("done", "text/plain");
  });
  // The one handler thread is stuck: its request is answered 503 at the
  // handler's deadline, and so is the one queued behind it.
  RawClient first(server.port()), second(server.port(), "127.0.0.2");
  ASSERT_TRUE(first.send(get("/block")));
  while (blocked == 0) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(second.send(get("/")));
  RawClient slow(server.port(), "127.0.0.3");
  ASSERT_TRUE(slow.send("GET / HTTP/1.1\r\n"));
  std::string a, b;
  auto took = timed([&] {
    a = first.response(2s);
    b = second.response(2s);
  });
  EXPECT_EQ(statusOf(a), 503) << a;
  EXPECT_NE(a.find("Retry-After: 1\r\n"), std::string::npos) << a;
  EXPECT_NE(a.find("Connection: close\r\n"), std::string::npos) << a;
  EXPECT_EQ(statusOf(b), 503) << b;
  EXPECT_LT(took, 1s);
  EXPECT_TRUE(first.waitClosed(1s));
  // The header deadline of a peer that has nothing to do with the handler
  // is kept meanwhile.
  EXPECT_TRUE(slow.waitClosed(1s));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    released.notify_all();
  }
  RawClient after(server.port(), "127.0.0.4");
  ASSERT_TRUE(after.send(get("/")));
  EXPECT_EQ(statusOf(after.response()), 200) << "the freed thread serves again";
  EXPECT_EQ(blocked, 1) << "the queued request, abandoned, never ran";
}

TEST(Server, APeerWhoseHandlersAllBlockLeavesThreadsForOthers) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> blocked{0};
  Limits l = quickLimits();
  l.handlerThreads = 4;
  l.handlerThreadsPerPeer = 2;
  TestServer server(l, [&](Request& req, Response& res) {
    if (req.path == "/block") {
      ++blocked;
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [&] { return release; });
    }
    res.set("done", "text/plain");
  });
  // One peer sends as many blocking requests as it has connections.
  std::vector<std::unique_ptr<RawClient>> stuck;
  for (int i = 0; i < 4; ++i) {
    stuck.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(stuck.back()->send(get("/block")));
  }
  const auto deadline = Clock::now() + 2s;
  while (blocked < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(blocked, 2) << "a peer runs on at most its share of the handler threads";
  // Another peer's requests go ahead of the first peer's queued ones.
  for (int i = 0; i < 3; ++i) {
    RawClient other(server.port(), "127.0.0.3");
    ASSERT_TRUE(other.send(get("/")));
    std::string answer;
    const auto took = timed([&] { answer = other.response(2s); });
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_LT(took, 500ms);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    released.notify_all();
  }
  for (auto& c : stuck) EXPECT_EQ(statusOf(c->response(2s)), 200) << "the queued ones run after";
  EXPECT_EQ(blocked, 4);
}

TEST(Server, MakesRoomWithTheOldestWaitingConnectionOfTheLargestPeer) {
  // A peer past its share loses its own oldest waiting connection; past
  // the cap in all, the peer with the most loses one; a newcomer from
  // elsewhere is always served.
  Limits l = quickLimits();
  l.connectionsPerPeer = 2;
  l.connections = 3;
  l.headerTimeout = 10s;
  l.readTimeout = 10s;
  TestServer server(l);
  RawClient a1(server.port(), "127.0.0.2");
  ASSERT_TRUE(a1.send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(countsReach(server.server(), 1));
  RawClient a2(server.port(), "127.0.0.2");
  ASSERT_TRUE(a2.send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(countsReach(server.server(), 2));
  RawClient a3(server.port(), "127.0.0.2");
  ASSERT_TRUE(a3.send("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(a1.waitClosed(500ms)) << "the peer's oldest makes room for its newest";
  EXPECT_FALSE(a3.waitClosed(200ms));

  RawClient b(server.port(), "127.0.0.3");
  ASSERT_TRUE(b.send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(countsReach(server.server(), 3));  // a2, a3, b: the cap in all
  RawClient c(server.port(), "127.0.0.4");
  ASSERT_TRUE(c.send(get("/")));
  EXPECT_EQ(statusOf(c.response()), 200) << "a newcomer is served";
  EXPECT_TRUE(a2.waitClosed(500ms)) << "the largest peer's oldest made room";
  EXPECT_FALSE(b.waitClosed(100ms)) << "a peer within its share keeps its connection";
  EXPECT_EQ(server.server().counts().connections, 3u);
}

TEST(Server, ASlowCrowdFromTheOwnersAddressTakesOnlyTheSmallShare) {
  Limits l = quickLimits();
  l.connectionsPerPeer = 4;
  l.connectionsPerPeerSmall = 2;
  l.headerTimeout = 10s;
  l.readTimeout = 10s;
  l.idleTimeout = 10s;
  ServerOptions o;
  o.limits = l;
  o.classify = [](const Request& head) {
    return head.header("X-Own") == "yes" ? ServerOptions::PeerClass::Own
                                         : ServerOptions::PeerClass::Other;
  };
  Server server(o, [](Request&, Response& res) { res.set("ok", "text/plain"); });
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  RawClient own(server.port());
  ASSERT_TRUE(own.send(get("/", "X-Own: yes\r\n")));
  ASSERT_EQ(statusOf(own.response()), 200);
  // Ten slow connections from the same address: each newcomer closes the
  // oldest of them, never the owner's kept connection.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 10; ++i) {
    slow.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nX-Slow: 1\r\n"));
  }
  int held = 0;
  for (auto& s : slow) held += !s->waitClosed(100ms);
  EXPECT_EQ(held, 2);
  ASSERT_TRUE(own.send(get("/", "X-Own: yes\r\n")));
  EXPECT_EQ(statusOf(own.response()), 200) << "the owner's kept connection is still served";
  RawClient fresh(server.port());
  ASSERT_TRUE(fresh.send(get("/", "X-Own: yes\r\n")));
  EXPECT_EQ(statusOf(fresh.response()), 200) << "and so is a new one of the owner's";
}

TEST(Server, AnswersTooManyRequestsPastAPeersBudget) {
  struct Case {
    const char* label;
    const char* path;        // what the busy peer asks for
    std::size_t takenUntil;  // how many of its requests are handled
  } cases[] = {
      {"the request rate", "/", 5},
      {"refusals for lack of credentials (401)", "/locked", 3},
      {"refusals marked by the handler", "/refused", 3},
  };
  for (const Case& c : cases) {
    Limits l = quickLimits();
    l.requestsPerSecond = 5;
    l.requestBurst = 5;
    l.unauthenticatedPerSecond = 0.5;
    l.unauthenticatedBurst = 3;
    std::atomic<int> calls{0};
    TestServer server(l, [&](Request& req, Response& res) {
      ++calls;
      if (req.path == "/locked") res.status = 401;
      if (req.path == "/refused") {
        res.status = 400;
        res.credentialsRefused = true;
      }
    });
    std::size_t handled = 0;
    std::string refused;
    for (int i = 0; i < 8 && refused.empty(); ++i) {
      RawClient busy(server.port(), "127.0.0.2");
      ASSERT_TRUE(busy.send(get(c.path)));
      std::string r = busy.response();
      if (statusOf(r) == 429)
        refused = r;
      else
        ++handled;
    }
    EXPECT_EQ(handled, c.takenUntil) << c.label;
    EXPECT_EQ(calls, static_cast<int>(c.takenUntil)) << c.label << ": 429 before any handler";
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << c.label << ": " << refused;
    RawClient other(server.port(), "127.0.0.3");
    ASSERT_TRUE(other.send(get("/")));
    EXPECT_EQ(statusOf(other.response()), 200) << c.label << ": another peer is served";
  }
}

TEST(Server, AnswersEveryPipelinedRequestInOrderBeforeItCloses) {
  struct Case {
    std::size_t perConnection;
    std::size_t answered;
  } cases[] = {{1000, 1000}, {2000, 1200}};
  for (const Case& c : cases) {
    Limits l = quickLimits();
    l.requestsPerConnection = c.perConnection;
    l.requestBurst = 5000;
    TestServer server(l);
    RawClient client(server.port());
    std::string all;
    for (int i = 1; i <= 1200; ++i) all += get("/" + std::to_string(i));
    ASSERT_TRUE(client.send(all));
    std::size_t inOrder = 0;
    std::string last;
    for (std::size_t i = 1; i <= 1200; ++i) {
      std::string r = client.response(2s);
      if (r.empty()) break;
      if (r.find("GET /" + std::to_string(i) + " ") == std::string::npos) break;
      ++inOrder;
      last = r;
      if (i < c.answered && r.find("Connection: keep-alive\r\n") == std::string::npos) break;
    }
    EXPECT_EQ(inOrder, c.answered) << c.perConnection;
    if (c.answered < 1200) {
      EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos)
          << "the connection's last answer says so";
      EXPECT_TRUE(client.waitClosed(2s));
      EXPECT_FALSE(client.reset()) << "an orderly end, not a reset";
    }
  }
}

// A handler that streams the numbers it is told, until told to end.
struct Streamer {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> queue;
  bool end = false;
  std::atomic<int> ended{0};
  std::size_t chunk = 0;  // when set, every call gives this many bytes at once

  void say(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(text);
    changed.notify_all();
  }
  void finish() {
    std::lock_guard<std::mutex> lock(mutex);
    end = true;
    changed.notify_all();
  }
  void handle(Request& req, Response& res) {
    if (req.path != "/events") return res.set("plain", "text/plain");
    res.setHeader("Content-Type", "text/event-stream");
    res.stream = [this](std::string* out) {
      if (chunk) {
        out->assign(chunk, 'e');
        return true;
      }
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, 50ms, [this] { return end || !queue.empty(); });
      for (const std::string& s : queue) *out += s;
      queue.clear();
      return !end;
    };
    res.streamEnded = [this] { ++ended; };
  }
};

TEST(Server, StreamsInChunksUntilTheHandlerEnds) {
  Streamer s;
  TestServer server(quickLimits(), [&](Request& q, Response& r) { s.handle(q, r); });
  RawClient client(server.port());
  ASSERT_TRUE(client.send(get("/events")));
  std::string head = client.receive(1s, "\r\n\r\n");
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_NE(head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_NE(head.find("X-Default: yes\r\n"), std::string::npos);
  s.say("one");
  EXPECT_NE(client.receive(1s, "one\r\n").find("3\r\none\r\n"), std::string::npos);
  s.say("three");
  EXPECT_NE(client.receive(1s, "three\r\n").find("5\r\nthree\r\n"), std::string::npos);
  s.finish();
  EXPECT_NE(client.receive(1s, "0\r\n\r\n").find("0\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(client.waitClosed(1s));
  EXPECT_EQ(s.ended, 1);
}

TEST(Server, StreamsHaveTheirOwnPool) {
  Streamer s;
  Limits l = quickLimits();
  l.connectionsPerPeer = 1;
  l.streams = 1;
  TestServer server(l, [&](Request& q, Response& r) { s.handle(q, r); });
  RawClient stream(server.port());
  ASSERT_TRUE(stream.send(get("/events")));
  ASSERT_EQ(statusOf(stream.receive(1s, "\r\n\r\n")), 200);
  // The stream left the peer's one request place free...
  RawClient request(server.port());
  ASSERT_TRUE(request.send(get("/")));
  EXPECT_EQ(statusOf(request.response()), 200);
  // ...and fills the pool of one stream: the next is refused, and told so.
  RawClient second(server.port(), "127.0.0.2");
  ASSERT_TRUE(second.send(get("/events")));
  EXPECT_EQ(statusOf(second.response()), 503);
  EXPECT_EQ(s.ended, 1);
  EXPECT_EQ(server.server().counts().streams, 1u);
}

TEST(Server, EndsAStreamWhosePeerLeftOrStoppedReading) {
  struct Case {
    std::size_t chunk;
    const char* label;
  } cases[] = {{0, "the peer closes"}, {64 * 1024, "the peer stops reading"}};
  for (const Case& c : cases) {
    Streamer s;
    s.chunk = c.chunk;
    Limits l = quickLimits();
    l.writeTimeout = 300ms;
    TestServer server(l, [&](Request& q, Response& r) { s.handle(q, r); });
    {
      RawClient client(server.port(), "127.0.0.1", 4096);
      ASSERT_TRUE(client.send(get("/events")));
      ASSERT_EQ(statusOf(client.receive(1s, "\r\n\r\n")), 200);
      if (c.chunk) {
        // Never reads again: the server's writes fill the socket and wait.
        auto until = Clock::now() + 3s;
        while (s.ended == 0 && Clock::now() < until) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(s.ended, 1) << c.label;
      }
    }
    auto until = Clock::now() + 2s;
    while (s.ended == 0 && Clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.ended, 1) << c.label;
    EXPECT_EQ(server.server().counts().streams, 0u) << c.label;
  }
}

TEST(Server, StopsAtOnceWithConnectionsOpen) {
  Streamer s;
  Limits l = quickLimits();
  l.headerTimeout = 10s;
  l.idleTimeout = 10s;
  l.readTimeout = 10s;
  auto server = std::make_unique<TestServer>(l, [&](Request& q, Response& r) { s.handle(q, r); });
  RawClient idle(server->port()), half(server->port()), stream(server->port());
  ASSERT_TRUE(idle.send(get("/")));
  ASSERT_EQ(statusOf(idle.response()), 200);
  ASSERT_TRUE(half.send("GET / HTTP/1.1\r\n"));
  ASSERT_TRUE(stream.send(get("/events")));
  ASSERT_EQ(statusOf(stream.receive(1s, "\r\n\r\n")), 200);
  auto took = timed([&] { server->server().stop(); });
  EXPECT_LT(took, 1s);
  EXPECT_EQ(s.ended, 1);
  EXPECT_TRUE(idle.waitClosed(1s));
  EXPECT_TRUE(half.waitClosed(1s));
}

}  // namespace
}  // namespace kxd::http::testing
