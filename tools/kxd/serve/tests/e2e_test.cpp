// kxd serve run as a process, as an integrator runs it: the address of the
// page on the first line of standard output and nothing else there, frames
// from API calls arriving on a TCP line (a listener of the test's own), a
// frame that could not be written named on standard error, a clean stop
// on SIGTERM, and usage errors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "serve/hex.h"
#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

// A child process with its standard output (and error) in pipes.
class Child {
 public:
  // Takes the arguments by value because execv wants writable strings: argv points into args,
  // which has to live until the exec. If a pipe cannot be made, pid_ stays -1 and nothing is
  // started.
  explicit Child(std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // _exit skips the exit handlers and stream buffers copied from the test process by fork. The
      // code 127 differs from the 0 and 2 that the tests expect.
      _exit(127);
    }
    // The parent has to give up its write ends, or drain() would never see the end of the output.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    // Reached when a failed assertion leaves the test before wait(). After wait() the process id
    // may belong to another process, so it must not be killed again.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // One line of standard output, waiting up to timeout.
  std::string readLine(int timeoutMs) {
    std::string line;
    char c;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      // Reads one byte at a time, so what follows the newline stays in the pipe for wait() to
      // return. The timeout starts again for each byte. A timeout or the end of the output also
      // ends the line, and what came so far is returned.
      if (poll(&p, 1, timeoutMs) != 1 || read(out_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }
  static std::string drain(int fd) {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
      all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  // Waits for the exit; returns the exit code and the rest of the output.
  int wait(std::string* out, std::string* err) {
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    *out = drain(out_);
    *err = drain(err_);
    // A death by signal becomes 128 plus its number, so a process that SIGTERM (15) simply kills
    // gives 143 and cannot pass for a clean 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void signal(int s) { kill(pid_, s); }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool exited_ = false;
};

class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, and getsockname reads it back
    // for the --line argument.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // From here on the system completes connections by itself, so the server can connect and write
    // before receive() accepts.
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (peer_ >= 0) close(peer_);
    close(fd_);
  }
  int port() const { return port_; }
  // Bytes from the accepted connection until n arrived or a second passed
  // without any.
  std::string receive(std::size_t n) {
    // The connection is accepted on the first call and kept for later ones.
    if (peer_ < 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) return "";
      peer_ = accept(fd_, nullptr, nullptr);
    }
    std::string bytes;
    while (bytes.size() < n) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 1000) != 1) break;
      // May take in more than n bytes, so surplus frames that have already arrived show up in the
      // comparison.
      char buffer[256];
      ssize_t got = recv(peer_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int fd_ = -1, peer_ = -1, port_ = 0;
};

std::string bytesOf(const std::string& hex) {
  std::string bytes;
  std::istringstream in(hex);
  // "FF 03" becomes the two bytes 255 and 3.
  for (std::string pair; in >> pair;) bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

TEST(ServeProcess, WritesTheFramesOfApiCallsToATcpLine) {
  Listener device;
  Child serve({KXD_EXECUTABLE, "serve", KXD_SERVE_FIXTURE_DIR, "--port", "0", "--line",
               "tcp:127.0.0.1:" + std::to_string(device.port()), "--model", kFixtureModel,
               "--address", "3"});
  std::string url = serve.readLine(10000);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
      << url;
  httplib::Client api("127.0.0.1", std::stoi(m[1]));
  api.set_default_headers({{"Authorization", "Bearer " + m[2].str()}});

  // The page asks for the model it was started with: the same instance.
  httplib::Result created = api.Post(
      "/api/instances", json{{"model", kFixtureModel}, {"address", 3}}.dump(), "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200) << created->body;
  std::string base =
      "/api/instances/" + std::to_string(json::parse(created->body).at("instance").get<int>());

  struct Step {
    std::string path;
    json body;
    const char* frame;  // as the device receives it: address 3, checksum refreshed
  } steps[] = {
      {"/execute", {{"code", 104}, {"argument", 0}}, "FF 03 00 08 00 20 2B"},
      {"/event", {{"element", "3:1"}, {"value", "1"}}, "FF 03 00 07 00 01 0B"},
      {"/move", {{"pan", 50}}, "FF 03 00 02 1F 00 24"},
      {"/move", json::object(), "FF 03 00 00 00 00 03"},
  };
  std::string expected;
  for (const Step& s : steps) {
    httplib::Result r = api.Post(base + s.path, s.body.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    json frames = json::parse(r->body).at("frames");
    ASSERT_EQ(frames.size(), 1u) << s.path;
    EXPECT_EQ(frames[0].at("hex"), s.frame);
    EXPECT_EQ(frames[0].at("line"), "written");
    expected += bytesOf(s.frame);
  }
  std::string received = device.receive(expected.size());
  EXPECT_EQ(hexBytes(reinterpret_cast<const unsigned char*>(received.data()), received.size()),
            hexBytes(reinterpret_cast<const unsigned char*>(expected.data()), expected.size()));

  serve.signal(SIGTERM);
  std::string out, err;
  EXPECT_EQ(serve.wait(&out, &err), 0) << err;
  EXPECT_EQ(out, "") << "only the address goes to standard output, not the driver's documents";
  EXPECT_EQ(err.find(m[2].str()), std::string::npos) << "the token appears nowhere but the address";
}

// A call whose frame does not go out fails, and standard error says which
// frame, for which call, and why.
TEST(ServeProcess, SaysOnStandardErrorWhenAFrameIsNotWritten) {
  int port;
  {
    Listener gone;  // a port that nothing listens on once it is closed
    port = gone.port();
  }
  const std::string line = "tcp:127.0.0.1:" + std::to_string(port);
  Child serve({KXD_EXECUTABLE, "serve", KXD_SERVE_FIXTURE_DIR, "--port", "0", "--line", line,
               "--model", kFixtureModel, "--address", "3"});
  std::string url = serve.readLine(10000);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
      << url;
  httplib::Client api("127.0.0.1", std::stoi(m[1]));
  api.set_default_headers({{"Authorization", "Bearer " + m[2].str()}});
  httplib::Result r =
      api.Post("/api/instances/0/execute", json{{"code", 104}}.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503) << r->body;
  serve.signal(SIGTERM);
  std::string out, err;
  EXPECT_EQ(serve.wait(&out, &err), 0) << err;
  EXPECT_NE(err.find("kxd serve: execute 104 0 (instance 0): frame FF 03 00 08 00 20 2B not "
                     "written: " +
                     line + " is down"),
            std::string::npos)
      << err;
}

TEST(ServeProcess, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--line", "rs232"}, "--line \"rs232\""},
      {{"--model", "No Such Model"}, "model 'No Such Model' is not in "},
      {{"--baud", "12345"}, "--baud 12345"},
      {{"--framing", "9Q1"}, "framing \"9Q1\""},
      {{"--model", kFixtureModel, "--address", "999"},
       "--address: address 999 is outside Serve Panel Fixture's range 0-255"},
      // MODEL after DIR, as every command names it; --model is its alias.
      {{"No Such Model"}, "model 'No Such Model' is not in "},
      {{kFixtureModel, "--address", "999"},
       "--address: address 999 is outside Serve Panel Fixture's range 0-255"},
      {{kFixtureModel, "--model", kFixtureModel}, "--model: names the model, and"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {KXD_EXECUTABLE, "serve", KXD_SERVE_FIXTURE_DIR, "--port", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child serve(args);
    std::string out, err;
    EXPECT_EQ(serve.wait(&out, &err), 2) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
  Child missing({KXD_EXECUTABLE, "serve", "/nonexistent/kxd-dir"});
  std::string out, err;
  EXPECT_EQ(missing.wait(&out, &err), 2);
  EXPECT_NE(err.find("is not a directory"), std::string::npos) << err;
}

}  // namespace
}  // namespace kxd::serve::testing
