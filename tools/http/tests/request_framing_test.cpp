// How a request's framing is read: one length or chunked alone, no line
// folds, whatever TCP segments the bytes come in. Each case goes to the
// parser whole, cut in two at every byte and one byte at a time, and to a
// real server, which must answer it the same way.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/request_parser.h"
#include "http/server.h"
#include "raw_client.h"

namespace kxd::http::testing {
namespace {

using namespace std::chrono_literals;
namespace bhttp = boost::beast::http;

constexpr std::size_t kBodyLimit = 1024;
constexpr std::size_t kHeaderLimit = 2048;

struct Outcome {
  bool refused = false;  // the parser failed
  bool done = false;     // a whole request came
  std::string body;
  Headers headers;
};

// Feeds pieces to a parser the way a connection does: what the parser did
// not use is given again with the next piece; the body limit and eager
// parsing once the header block is done. When it asks for more, it is
// given the same bytes once again first, which it must take as calmly.
Outcome parse(const std::vector<std::string>& pieces) {
  detail::RequestParser parser(20, kHeaderLimit);
  Outcome out;
  std::string pending;
  bool limited = false;
  for (const std::string& piece : pieces) {
    pending += piece;
    while (!pending.empty() && !parser.is_done()) {
      boost::beast::error_code ec;
      std::size_t used = parser.put(boost::asio::buffer(pending), ec);
      pending.erase(0, used);
      if (ec && ec != bhttp::error::need_more) {
        out.refused = true;
        return out;
      }
      if (parser.is_header_done() && !limited) {
        parser.limitBody(kBodyLimit);
        parser.eager(true);
        limited = true;
      }
      if (used == 0) {
        used = parser.put(boost::asio::buffer(pending), ec);
        if (used != 0 || ec != bhttp::error::need_more) {
          out.refused = true;
          return out;
        }
        break;
      }
    }
  }
  out.done = parser.is_done();
  out.body = parser.request().body;
  out.headers = parser.request().headers;
  return out;
}

std::vector<std::vector<std::string>> waysToSend(const std::string& bytes) {
  std::vector<std::vector<std::string>> ways{{bytes}};
  for (std::size_t cut = 1; cut < bytes.size(); ++cut)
    ways.push_back({bytes.substr(0, cut), bytes.substr(cut)});
  std::vector<std::string> bytewise;
  for (char c : bytes) bytewise.emplace_back(1, c);
  ways.push_back(bytewise);
  return ways;
}

std::string post(const std::string& version, const std::string& fields, const std::string& body) {
  return "POST /p HTTP/" + version + "\r\nHost: x\r\n" + fields + "\r\n" + body;
}

struct Case {
  const char* label;
  std::string request;
  int status;             // the server's answer: 200 with the body, or a refusal
  const char* body = "";  // what a 200 echoes
};

const std::vector<Case>& cases() {
  const std::string te = "Transfer-Encoding: ";
  static const std::vector<Case> all = {
      {"an empty chunked body", post("1.1", te + "chunked\r\n", "0\r\n\r\n"), 200, ""},
      {"a chunked body", post("1.1", te + "chunked\r\n", "3\r\nabc\r\n0\r\n\r\n"), 200, "abc"},
      {"chunked in capitals", post("1.1", te + "Chunked\r\n", "2\r\nab\r\n0\r\n\r\n"), 200, "ab"},
      {"a last chunk with a bad extension", post("1.1", te + "chunked\r\n", "0x\r\n\r\n"), 400},
      {"a trailer", post("1.1", te + "chunked\r\n", "1\r\na\r\n0\r\nX-T: 1\r\n\r\n"), 200, "a"},
      {"one length", post("1.1", "Content-Length: 5\r\n", "hello"), 200, "hello"},
      {"one length on HTTP/1.0", post("1.0", "Content-Length: 2\r\n", "hi"), 200, "hi"},
      {"two equal lengths", post("1.1", "Content-Length: 5\r\nContent-Length: 5\r\n", "hello"),
       400},
      {"a list of equal lengths", post("1.1", "Content-Length: 5, 5\r\n", "hello"), 400},
      {"a list without a blank", post("1.1", "Content-Length: 5,5\r\n", "hello"), 400},
      {"chunked after another coding", post("1.1", te + "gzip, chunked\r\n", "0\r\n\r\n"), 400},
      {"codings in two fields", post("1.1", te + "gzip\r\n" + te + "chunked\r\n", "0\r\n\r\n"),
       400},
      {"chunked twice", post("1.1", te + "chunked\r\n" + te + "chunked\r\n", "0\r\n\r\n"), 400},
      {"chunked then a length", post("1.1", te + "chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n"),
       400},
      {"chunked on HTTP/1.0", post("1.0", te + "chunked\r\n", "0\r\n\r\n"), 400},
      {"chunked on a folded line", post("1.1", te + "\r\n chunked\r\n", "0\r\n\r\n"), 400},
      {"a coding folded onto chunked", post("1.1", te + "chunked\r\n\t, gzip\r\n", "0\r\n\r\n"),
       400},
      {"a length on a folded line", post("1.1", "Content-Length:\r\n 5\r\n", "hello"), 400},
      {"a fold in another field", post("1.1", "X-A: 1\r\n 2\r\nContent-Length: 0\r\n", ""), 400},
      {"a blank at the start of the first field line",
       "POST /p HTTP/1.1\r\n Host: x\r\nContent-Length: 0\r\n\r\n", 400},
      // Within the limit apart, past it together.
      {"a long request line and long fields",
       "GET /" + std::string(kHeaderLimit / 2, 'a') +
           " HTTP/1.1\r\nX-A: " + std::string(kHeaderLimit / 2, 'b') + "\r\n\r\n",
       431},
  };
  return all;
}

TEST(RequestFraming, TheParserReadsEachCaseAlikeHoweverItIsCut) {
  for (const Case& c : cases()) {
    for (const auto& pieces : waysToSend(c.request)) {
      std::string how = std::string(c.label) + ", in " + std::to_string(pieces.size()) +
                        " pieces, the first " + std::to_string(pieces[0].size()) + " bytes";
      Outcome out = parse(pieces);
      if (c.status != 200) {
        EXPECT_TRUE(out.refused) << how;
      } else {
        ASSERT_FALSE(out.refused) << how;
        EXPECT_TRUE(out.done) << how;
        EXPECT_EQ(out.body, c.body) << how;
      }
    }
  }
}

TEST(RequestFraming, TrailerFieldsAreNotHeaders) {
  Outcome out = parse({post("1.1", "Transfer-Encoding: chunked\r\n",
                            "1\r\na\r\n0\r\nAuthorization: Basic YTpi\r\n\r\n")});
  ASSERT_TRUE(out.done);
  EXPECT_FALSE(out.headers.has("Authorization"));
  EXPECT_EQ(out.headers.size(), 2u);  // Host, Transfer-Encoding
}

// A server that answers 200 with the body it got.
std::unique_ptr<Server> echoServer() {
  ServerOptions o;
  o.limits.bodyBytes = kBodyLimit;
  o.limits.headerBytes = kHeaderLimit;
  o.limits.lingerTimeout = 100ms;
  auto server = std::make_unique<Server>(
      o, [](Request& req, Response& res) { res.set("body=" + req.body, "text/plain"); });
  std::string error;
  EXPECT_TRUE(server->start(&error)) << error;
  return server;
}

TEST(RequestFraming, TheServerAnswersEachCaseAsTheParserReadsIt) {
  auto server = echoServer();
  for (const Case& c : cases()) {
    RawClient client(server->port());
    ASSERT_TRUE(client.send(c.request)) << c.label;
    std::string r = client.response();
    EXPECT_EQ(statusOf(r), c.status) << c.label << ": " << r;
    if (c.status != 200) {
      EXPECT_TRUE(client.waitClosed(2s)) << c.label;
    } else {
      EXPECT_NE(r.find("\r\n\r\nbody=" + std::string(c.body)), std::string::npos) << c.label;
    }
  }
}

// Sends each piece in a segment of its own (no Nagle delay, a pause
// between), and gives what came back within two seconds of the last.
std::string sendInSegments(int port, const std::vector<std::string>& pieces) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    for (const std::string& piece : pieces) {
      if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(piece.size()))
        break;
      std::this_thread::sleep_for(100ms);
    }
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    ssize_t n = 0;
    while (got.find("body=") == std::string::npos && poll(&p, 1, 2000) == 1 &&
           (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
      got.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return got;
}

TEST(RequestFraming, ALastChunkInSegmentsOfItsOwnIsAnswered) {
  auto server = echoServer();
  const std::string head = post("1.1", "Transfer-Encoding: chunked\r\n", "");
  struct Split {
    const char* label;
    std::vector<std::string> pieces;
    const char* body;
  } splits[] = {
      {"the last chunk, then each byte of the empty line", {head + "0\r\n", "\r", "\n"}, ""},
      {"a chunk and the last, then each byte", {head + "2\r\nab\r\n0\r\n", "\r", "\n"}, "ab"},
      {"every byte of the body alone", {head, "0", "\r", "\n", "\r", "\n"}, ""},
  };
  for (const Split& s : splits) {
    std::string r = sendInSegments(server->port(), s.pieces);
    EXPECT_EQ(statusOf(r), 200) << s.label << ": " << r;
    EXPECT_NE(r.find("\r\n\r\nbody=" + std::string(s.body)), std::string::npos) << s.label;
  }
  // The server is still there for the next peer.
  RawClient after(server->port());
  ASSERT_TRUE(after.send(post("1.1", "Content-Length: 2\r\n", "ok")));
  EXPECT_EQ(statusOf(after.response()), 200);
}

}  // namespace
}  // namespace kxd::http::testing
