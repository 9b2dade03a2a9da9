// The listen address by what it is, not how it is spelled: kxd serve run
// with each spelling of a loopback address warns of nothing and prints an
// address the page answers on; one that is not loopback still warns.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "serve/request_guard.h"
#include "serve_test_support.h"

namespace kxd::serve::testing {
namespace {

constexpr const char* kWarning = "not a loopback address";

// kxd serve --listen LISTEN until its first line of standard output, then
// SIGTERM; what it printed.
struct ServeRun {
  std::string url, err;
  int exit = -1;
};

std::string readAll(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

ServeRun serveOn(const std::string& listen,
                 const std::function<void(const std::string&)>& whileUp) {
  ServeRun run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> args = {KXD_EXECUTABLE, "serve", KXD_SERVE_FIXTURE_DIR, "--port", "0",
                                   "--listen",     listen};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned == 0) {
    char c;
    while (true) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 10000) != 1 || read(out[0], &c, 1) != 1 || c == '\n') break;
      run.url += c;
    }
    if (!run.url.empty()) whileUp(run.url);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    run.err = readAll(err[0]);
  }
  close(out[0]);
  close(err[0]);
  return run;
}

TEST(Listen, LoopbackHoweverWrittenWarnsOfNothing) {
  struct Case {
    const char* listen;
    bool loopback;
    const char* host;  // what the printed address names
  } cases[] = {
      {"127.0.0.1", true, "127.0.0.1"},  {"127.1", true, "127.0.0.1"},
      {"0x7f000001", true, "127.0.0.1"}, {"2130706433", true, "127.0.0.1"},
      {"127.0.0.2", true, "127.0.0.2"},  {"0.0.0.0", false, "127.0.0.1"},
      {"0", false, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    int status = 0;
    ServeRun run = serveOn(c.listen, [&](const std::string& url) {
      std::smatch m;
      if (!std::regex_match(url, m, std::regex(R"(http://([0-9.]+):(\d+)/\?token=[0-9a-f]{32})")))
        return;
      EXPECT_EQ(m[1].str(), c.host) << c.listen;
      // The page answers on the printed address, Host header and all.
      httplib::Client page(m[1].str(), std::stoi(m[2].str()));
      httplib::Result r = page.Get("/");
      status = r ? r->status : -1;
    });
    EXPECT_EQ(run.exit, 0) << c.listen << ": " << run.err;
    EXPECT_EQ(status, 200) << c.listen << ": " << run.url;
    EXPECT_EQ(run.err.find(kWarning) == std::string::npos, c.loopback)
        << c.listen << ": " << run.err;
  }
}

TEST(Listen, HostHeadersNameTheListenAddressHoweverWritten) {
  struct Case {
    const char* host;
    const char* listen;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", "127.1", true},      {"127.1:8080", "127.0.0.1", true},
      {"0x7f000001:8080", "127.0.0.1", true}, {"127.0.0.2:8080", "127.1", false},
      {"[0:0::1]:8080", "::1", true},         {"192.0.2.7:8080", "0", true},
      {"camera.example:8080", "0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostAllowed(c.host, c.listen, 8080), c.allowed) << c.host << " on " << c.listen;
}

}  // namespace
}  // namespace kxd::serve::testing
