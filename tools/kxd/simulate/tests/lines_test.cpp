// kxd simulate on real lines: kxd drive, a small host through the
// library's public entry points, writes frames into a pseudo-terminal, a
// loopback TCP connection and loopback UDP datagrams; kxd simulate --json
// on the other end must decode the calls that were sent, byte for byte,
// and its device state must follow them. Every process is started and
// ended here, and every wait has a deadline.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "child_process.h"
#include "fixture.h"
#include "socket_peer.h"

namespace {

using nlohmann::json;

constexpr double kWait = 20;  // seconds, for anything to come

// A simulated camera at address 1 (a Pelco style one unless model says),
// reporting JSON lines.
class Simulation {
 public:
  Simulation(const std::string& line, int frames, const std::string& model = "pelco")
      : process_(
            {KXD_EXECUTABLE, "simulate", kxsimtest::fixtureDirectory(), model, "--line", line,
             "--address", "1", "--json", "--frames", std::to_string(frames), "--timeout", "60"},
            false) {}

  // The line a writer names, from the first output line.
  std::string listening() {
    std::optional<std::string> first = process_.readLine(kWait);
    if (!first) return "";
    return json::parse(*first).value("listening", "");
  }
  // The next report; null when none came in time.
  json next() {
    std::optional<std::string> l = process_.readLine(kWait);
    return l ? json::parse(*l) : json();
  }
  // The reports after the first line, one JSON object each.
  std::vector<json> reports() {
    std::vector<json> out;
    std::istringstream lines(process_.readAll(kWait));
    for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line));
    return out;
  }
  std::optional<int> wait() { return process_.wait(kWait); }

 private:
  kxsimtest::ChildProcess process_;
};

// kxd drive with script on its input; returns the hex of every frame it
// wrote, in order.
std::vector<std::string> drive(const std::string& line, const std::string& script) {
  kxsimtest::ChildProcess process({KXD_EXECUTABLE, "drive", kxsimtest::fixtureDirectory(), "pelco",
                                   "--line", line, "--address", "1"},
                                  true);
  EXPECT_TRUE(process.write(script));
  process.closeInput();
  std::vector<std::string> frames;
  std::istringstream lines(process.readAll(kWait));
  for (std::string l; std::getline(lines, l);) {
    const std::size_t at = l.find("  ");
    if (at != std::string::npos && l.find("(no frame)") == std::string::npos)
      frames.push_back(l.substr(at + 2));
  }
  EXPECT_EQ(process.wait(kWait), 0) << script;
  return frames;
}

const char* const kScript =
    "exec 102 5\n"
    "ptz 50 0 0\n"
    "sleep 0.5\n"
    "ptz 0 0 0\n"
    "exec 103 1\n"
    "ptz -50 -25 100\n"
    "sleep 0.5\n"
    "exec 32\n"
    "exec 102 1\n"
    "address 2\n"
    "exec 102 3\n";
constexpr int kScriptFrames = 8;

// The reports of kScript, in order: the calls decoded and what the device
// did with them.
void expectScriptReports(const std::vector<json>& reports, const std::vector<std::string>& sent) {
  ASSERT_EQ(reports.size(), sent.size());
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(kScriptFrames));
  for (std::size_t i = 0; i < reports.size(); ++i)
    EXPECT_EQ(reports[i]["hex"], sent[i]) << "frame " << i;
  const char* const calls[] = {"exec 102 5",      "ptz 50 0 0", "ptz 0 0 0",  "exec 103 1",
                               "ptz -50 -24 100", "ptz 0 0 0",  "exec 102 1", "exec 102 3"};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i]["call"], calls[i]) << "frame " << i;
    EXPECT_EQ(reports[i]["status"], i + 1 < reports.size() ? "ok" : "other address")
        << "frame " << i;
  }
  EXPECT_EQ(reports[1]["state"]["speed"]["pan"], 50);
  EXPECT_EQ(reports[4]["state"]["speed"]["zoom"], 100);
  EXPECT_EQ(reports[5]["calls"][1], (json{{"kind", "exec"}, {"code", 32}, {"argument", 0}}));
  // The preset was set where the pan had got to, and going to it comes back.
  const double stored = reports[3]["state"]["presets"]["1"]["pan"];
  // 0.5 s at half of 60 degrees a second is 15; a slow machine may see less.
  EXPECT_GT(stored, 3.0);
  const double before = reports[5]["state"]["pan"];
  EXPECT_LT(before, stored - 3.0);  // panned back for a while
  EXPECT_EQ(reports[6]["state"]["pan"], stored);
  EXPECT_EQ(reports[6]["meaning"], "go to preset 1");
  EXPECT_EQ(reports[7]["address"], 2);
}

TEST(Lines, Tcp) {
  Simulation sim("tcp:0", kScriptFrames);
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("tcp:127.0.0.1:", 0), 0u) << line;
  ASSERT_NE(line, "tcp:127.0.0.1:0");
  // Two clients one after the other: the line keeps listening.
  std::vector<std::string> sent = drive(line, "exec 102 5\nptz 50 0 0\nsleep 0.5\nptz 0 0 0\n");
  const std::vector<std::string> more = drive(
      line,
      "exec 103 1\nptz -50 -25 100\nsleep 0.5\nexec 32\nexec 102 1\nevent address 2\nexec 102 3\n");
  sent.insert(sent.end(), more.begin(), more.end());
  expectScriptReports(sim.reports(), sent);
  EXPECT_EQ(sim.wait(), 0);
}

// A client that connects and stays silent holds up no other: each client
// is read as its bytes come, and each has its own split.
TEST(Lines, TcpClientsAtOnceAreAllRead) {
  Simulation sim("tcp:0", 3);
  const std::string line = sim.listening();
  kxsimtest::SocketPeer idle(line);
  kxsimtest::SocketPeer busy(line);
  ASSERT_TRUE(idle.connected() && busy.connected()) << line;
  // Half a frame from the first client, a whole one from the second.
  ASSERT_TRUE(idle.send(kxsimtest::hex("FF 01 00")));
  ASSERT_TRUE(busy.send(kxsimtest::hex("FF 01 00 07 00 05 0D")));
  EXPECT_EQ(sim.next()["hex"], "FF 01 00 07 00 05 0D");
  ASSERT_TRUE(idle.send(kxsimtest::hex("07 00 06 0E")));
  EXPECT_EQ(sim.next()["hex"], "FF 01 00 07 00 06 0E");
  ASSERT_TRUE(busy.send(kxsimtest::hex("FF 01 00 07 00 01 09")));
  const json third = sim.next();
  EXPECT_EQ(third["hex"], "FF 01 00 07 00 01 09");
  EXPECT_EQ(third["call"], "exec 102 1");
  EXPECT_EQ(sim.wait(), 0);
}

// A VISCA camera answers each command it takes with an acknowledge and a
// completion on its two sockets in turn, a message it cannot read with a
// syntax error, and a message to another camera not at all.
TEST(Lines, RawViscaRepliesOnTcp) {
  Simulation sim("tcp:0", 4, "visca");
  kxsimtest::SocketPeer host(sim.listening());
  ASSERT_TRUE(host.connected());
  struct Case {
    const char* sent;
    const char* status;  // of the report; "" for none
    const char* replies;
  };
  const Case cases[] = {
      {"81 01 04 07 00 FF", "ok", "90 41 FF 90 51 FF"},
      {"81 01 04 07 23 FF", "ok", "90 42 FF 90 52 FF"},
      {"81 01 99 FF", "skipped", "90 60 02 FF"},
      {"82 01 04 07 00 FF", "other address", ""},
      {"81 01 04 07 37 FF", "ok", "90 41 FF 90 51 FF"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.send(kxsimtest::hex(c.sent)));
    EXPECT_EQ(sim.next()["status"], c.status) << c.sent;
    const std::string expected = c.replies;
    const std::size_t count = expected.empty() ? 1 : (expected.size() + 1) / 3;
    EXPECT_EQ(kxd::formatHex(host.receive(count, expected.empty() ? 0.2 : kWait)), expected)
        << c.sent;
  }
  EXPECT_EQ(sim.wait(), 0);
}

// The same replies down a pseudo-terminal, the serial line's stand-in.
TEST(Lines, RawViscaRepliesOnAPseudoTerminal) {
  // Two frames: the device stays up (and its side of the terminal open)
  // while the first one's replies are read.
  Simulation sim("pty", 2, "visca");
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("pty:", 0), 0u) << line;
  const int fd = ::open(line.substr(4).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << line;
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  const kxd::Bytes frame = kxsimtest::hex("81 01 04 07 00 FF");
  ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  EXPECT_EQ(sim.next()["status"], "ok");
  kxd::Bytes got;
  for (int tries = 0; tries < 100 && got.size() < 6; ++tries) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    std::uint8_t buf[16];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(kxd::formatHex(got), "90 41 FF 90 51 FF");
  ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  EXPECT_EQ(sim.next()["status"], "ok");
  ::close(fd);
  EXPECT_EQ(sim.wait(), 0);
}

// VISCA over IP: each datagram one message behind the 8-byte header (type,
// length, sequence number). RESET is acknowledged and starts the sequence
// afresh; a command gets its acknowledge and completion in reply messages
// with its sequence number; a payload that is not one VISCA message one
// syntax error; a bad header or an old number a control ERROR.
TEST(Lines, ViscaOverIp) {
  Simulation sim("visca-ip:0", 3, "visca");
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("visca-ip:127.0.0.1:", 0), 0u) << line;
  ASSERT_NE(line, "visca-ip:127.0.0.1:0");
  kxsimtest::SocketPeer host(line);
  ASSERT_TRUE(host.connected());
  struct Case {
    const char* label;
    const char* sent;
    const char* status;  // of the report; "" for none
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"reset", "02 00 00 01 00 00 00 00 01", "", {"02 01 00 01 00 00 00 00 01"}},
      {"command",
       "01 00 00 06 00 00 00 00 81 01 04 07 00 FF",
       "ok",
       {"01 11 00 03 00 00 00 00 90 41 FF", "01 11 00 03 00 00 00 00 90 51 FF"}},
      {"next command, next socket",
       "01 00 00 06 00 00 01 02 81 01 04 07 23 FF",
       "ok",
       {"01 11 00 03 00 00 01 02 90 42 FF", "01 11 00 03 00 00 01 02 90 52 FF"}},
      {"unreadable message",
       "01 00 00 04 00 00 01 03 81 01 99 FF",
       "skipped",
       {"01 11 00 04 00 00 01 03 90 60 02 FF"}},
      // One datagram is one message, however many terminators it holds:
      // one syntax error, never one a terminator (or a command each).
      {"sixteen terminators",
       "01 00 00 10 00 00 01 04 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
       "skipped",
       {"01 11 00 04 00 00 01 04 90 60 02 FF"}},
      {"two commands in one datagram",
       "01 00 00 0C 00 00 01 05 81 01 04 07 00 FF 81 01 04 07 00 FF",
       "skipped",
       {"01 11 00 04 00 00 01 05 90 60 02 FF"}},
      {"older sequence number",
       "01 00 00 06 00 00 00 07 81 01 04 07 00 FF",
       "",
       {"02 01 00 02 00 00 00 07 0F 01"}},
      {"length past the bytes",
       "01 00 00 09 00 00 01 04 81 01 04 07 00 FF",
       "skipped",
       {"02 01 00 02 00 00 00 00 0F 02"}},
      {"a reply is no camera's to take",
       "01 11 00 03 00 00 01 05 90 41 FF",
       "skipped",
       {"02 01 00 02 00 00 01 05 0F 02"}},
      {"reset again", "02 00 00 01 00 00 00 09 01", "", {"02 01 00 01 00 00 00 09 01"}},
      {"numbers start afresh",
       "01 00 00 06 00 00 00 00 81 01 04 07 00 FF",
       "ok",
       {"01 11 00 03 00 00 00 00 90 41 FF", "01 11 00 03 00 00 00 00 90 51 FF"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host.send(kxsimtest::hex(c.sent))) << c.label;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.replies.size(); ++i)
      got.push_back(kxd::formatHex(host.receive(1, kWait)));
    EXPECT_EQ(got, c.replies) << c.label;
    if (*c.status != 0) {
      EXPECT_EQ(sim.next()["status"], c.status) << c.label;
    }
    EXPECT_EQ(kxd::formatHex(host.receive(1, 0.1)), "") << c.label << ": nothing more";
  }
  EXPECT_EQ(sim.wait(), 0);
}

// kxd drive on a visca-ip line into the simulated VISCA camera: every
// command decoded as sent, and drive shows the camera's acknowledge and
// completion for each.
TEST(Lines, DriveOverViscaIpIntoTheSimulatedCamera) {
  Simulation sim("visca-ip:0", 3, "visca");
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("visca-ip:127.0.0.1:", 0), 0u) << line;
  kxsimtest::ChildProcess process({KXD_EXECUTABLE, "drive", kxsimtest::fixtureDirectory(), "visca",
                                   "--line", line, "--address", "1"},
                                  true);
  ASSERT_TRUE(process.write("exec 103 1\nptz 50 0 0\nptz 0 0 0\n"));
  process.closeInput();
  std::vector<std::string> frames, replies;
  std::istringstream lines(process.readAll(kWait));
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("reply ", 0) == 0) {
      replies.push_back(l);
    } else if (const std::size_t at = l.find("  "); at != std::string::npos) {
      frames.push_back(l.substr(at + 2));
    }
  }
  EXPECT_EQ(process.wait(kWait), 0);
  ASSERT_EQ(frames.size(), 3u);
  const std::vector<json> reports = sim.reports();
  ASSERT_EQ(reports.size(), 3u);
  const char* const calls[] = {"exec 103 1", "ptz 49 0 0", "ptz 0 0 0"};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i]["hex"], frames[i]) << "frame " << i;
    EXPECT_EQ(reports[i]["call"], calls[i]) << "frame " << i;
    EXPECT_EQ(reports[i]["status"], "ok") << "frame " << i;
  }
  // Drive waits for each command's acknowledgement before it goes on, and
  // at the end for every completion.
  const std::vector<std::string> expected{
      "reply 90 41 FF (acknowledged)", "reply 90 51 FF (completed)",
      "reply 90 42 FF (acknowledged)", "reply 90 52 FF (completed)",
      "reply 90 41 FF (acknowledged)", "reply 90 51 FF (completed)"};
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(sim.wait(), 0);
}

// Pelco-D sends no replies: its device stays silent.
TEST(Lines, PelcoStaysSilent) {
  Simulation sim("tcp:0", 1);
  kxsimtest::SocketPeer host(sim.listening());
  ASSERT_TRUE(host.send(kxsimtest::hex("FF 01 00 07 00 05 0D")));
  EXPECT_EQ(sim.next()["status"], "ok");
  EXPECT_EQ(kxd::formatHex(host.receive(1, 0.3)), "");
  EXPECT_EQ(sim.wait(), 0);
}

TEST(Lines, Udp) {
  Simulation sim("udp:0", kScriptFrames);
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("udp:127.0.0.1:", 0), 0u) << line;
  ASSERT_NE(line, "udp:127.0.0.1:0");
  const std::vector<std::string> sent = drive(line, kScript);
  expectScriptReports(sim.reports(), sent);
  EXPECT_EQ(sim.wait(), 0);
}

TEST(Lines, PseudoTerminal) {
  Simulation sim("pty", kScriptFrames);
  const std::string line = sim.listening();
  ASSERT_EQ(line.rfind("pty:/dev/", 0), 0u) << line;
  // Noise first: the device skips it and falls into step with the frames.
  const int noise = ::open(line.substr(4).c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(noise, 0) << line;
  EXPECT_EQ(::write(noise, "\x13\x37", 2), 2);
  ::close(noise);
  const std::vector<std::string> sent = drive(line, kScript);
  std::vector<json> reports = sim.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front()["status"], "skipped");
  EXPECT_EQ(reports.front()["hex"], "13 37");
  reports.erase(reports.begin());
  expectScriptReports(reports, sent);
  EXPECT_EQ(sim.wait(), 0);
}

TEST(Lines, SigintAndSigtermEndTheRun) {
  for (int number : {SIGINT, SIGTERM}) {
    kxsimtest::ChildProcess sim(
        {KXD_EXECUTABLE, "simulate", kxsimtest::fixtureDirectory(), "pelco", "--line", "tcp:0"},
        false);
    ASSERT_TRUE(sim.readLine(kWait).has_value());
    sim.signal(number);
    EXPECT_EQ(sim.wait(kWait), 0) << "signal " << number;
  }
}

int exitCode(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{KXD_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  kxsimtest::ChildProcess process(argv, true);
  process.write(input);
  process.closeInput();
  process.readAll(kWait);
  return process.wait(kWait).value_or(-1);
}

TEST(Lines, UsageErrorsAndCommandsThatSendNothing) {
  const std::string dir = kxsimtest::fixtureDirectory();
  EXPECT_EQ(exitCode({"simulate", dir, "pelco", "--line", "serial"}), 2);
  EXPECT_EQ(exitCode({"simulate", dir, "pelco", "--line", "tcp:70000"}), 2);
  EXPECT_EQ(exitCode({"simulate", dir, "no such model", "--line", "pty"}), 2);
  EXPECT_EQ(exitCode({"drive", dir, "pelco", "--line", "tcp:127.0.0.1"}), 2);
  Simulation sim("udp:0", 1);
  const std::string line = sim.listening();
  EXPECT_EQ(exitCode({"drive", dir, "pelco", "--line", line}, "exec 80 1\n"), 1);
  EXPECT_EQ(exitCode({"drive", dir, "pelco", "--line", line}, "jump 3\n"), 2);
  EXPECT_EQ(exitCode({"drive", dir, "pelco", "--line", line}, "# a comment\n\nexec 32\n"), 0);
  EXPECT_EQ(sim.reports().size(), 1u);
  EXPECT_EQ(sim.wait(), 0);
}

// A loopback TCP line that nothing listens on.
std::string deadTcpLine() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// kxd drive with its standard error on its standard output.
std::vector<std::string> driveCommand(const std::string& line) {
  return {"/bin/sh", "-c",
          std::string(KXD_EXECUTABLE) + " drive " + kxsimtest::fixtureDirectory() +
              " pelco --line " + line + " --address 1 2>&1"};
}

// Whether some output line starts with start and holds piece.
bool hasLine(const std::string& output, const std::string& start, const std::string& piece) {
  std::istringstream lines(output);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind(start, 0) == 0 && l.find(piece) != std::string::npos) return true;
  return false;
}

// A line that never comes up: drive says so once, names each command whose
// frame did not go out and why, shows none of them as sent, and fails.
TEST(Lines, DriveOnALineThatIsDownSaysWhichFramesWereNotWrittenAndFails) {
  const std::string line = deadTcpLine();
  kxsimtest::ChildProcess drive(driveCommand(line), true);
  EXPECT_TRUE(drive.write("exec 102 5\nsleep 0.3\nptz 50 0 0\n"));
  drive.closeInput();
  const std::string output = drive.readAll(kWait);
  EXPECT_EQ(drive.wait(kWait), 1) << output;
  EXPECT_TRUE(hasLine(output, "kxd drive: line " + line + " down: ", "refused")) << output;
  EXPECT_TRUE(
      hasLine(output, "stdin:1: exec 102 5: FF 01 00 07 00 05 0D not written: ", line + " is down"))
      << output;
  EXPECT_TRUE(
      hasLine(output, "stdin:3: ptz 50 0 0: FF 01 00 02 1F 00 22 not written: ", line + " is down"))
      << output;
  EXPECT_FALSE(hasLine(output, "exec 102 5  ", "")) << "a frame line is a frame written";
  EXPECT_FALSE(hasLine(output, "ptz 50 0 0  ", ""));
  std::istringstream lines(output);
  int downs = 0;
  for (std::string l; std::getline(lines, l);) downs += l.rfind("kxd drive: line ", 0) == 0;
  EXPECT_EQ(downs, 1) << "once, not at every attempt to reopen it:\n" << output;
}

// The device goes away mid-run (its simulator ends after one frame): the
// next command's frame is reported as not written, and the run fails.
TEST(Lines, DriveSaysWhenTheDeviceWentAwayMidRun) {
  Simulation sim("tcp:0", 1);
  const std::string line = sim.listening();
  kxsimtest::ChildProcess drive(driveCommand(line), true);
  EXPECT_TRUE(drive.write("exec 102 5\n"));
  EXPECT_EQ(drive.readLine(kWait), "exec 102 5  FF 01 00 07 00 05 0D");
  EXPECT_EQ(sim.reports().size(), 1u);
  EXPECT_EQ(sim.wait(), 0);
  // The line notices the closed connection within its poll.
  EXPECT_TRUE(drive.write("sleep 0.5\nexec 102 6\n"));
  drive.closeInput();
  const std::string output = drive.readAll(kWait);
  EXPECT_EQ(drive.wait(kWait), 1) << output;
  EXPECT_TRUE(hasLine(output, "kxd drive: line " + line + " down: ", "closed")) << output;
  EXPECT_TRUE(hasLine(output, "stdin:3: exec 102 6: FF 01 00 07 00 06 0E not written: ", line))
      << output;
  EXPECT_FALSE(hasLine(output, "exec 102 6  ", "")) << output;
}

// kxd drive, like kxd session, stops a script at its first bad line (an
// address outside the model's range among them), says on one line why a
// call sent nothing, and warns of a value its field cannot carry.
TEST(Lines, DriveStopsAtABadLineAndSaysWhy) {
  Simulation sim("udp:0", 2);
  const std::string line = sim.listening();
  kxsimtest::ChildProcess drive(
      {"/bin/sh", "-c",
       std::string(KXD_EXECUTABLE) + " drive " + kxsimtest::fixtureDirectory() + " pelco --line " +
           line + " --address 1 2>&1"},
      true);
  EXPECT_TRUE(
      drive.write("exec 102 5\nexec 80 1\nexec 70 300  # a preset past 255\naddress 999\n"
                  "exec 102 6\n"));
  drive.closeInput();
  EXPECT_EQ(drive.readAll(kWait),
            "exec 102 5  FF 01 00 07 00 05 0D\n"
            "stdin:2: exec 80 1 sends nothing: command 80 is not served: the driver serves codes "
            "3, 16 to 47, 64 to 79 and 101 to 104\n"
            "exec 70 300  FF 01 00 07 00 2C 34\n"
            "stdin:3: warning: the value field (tag 70: 8 bits) cannot carry 300: the frame "
            "carries 44 instead\n"
            "stdin:4: address 999 is outside Pelco's range 0-255\n");
  EXPECT_EQ(drive.wait(kWait), 2);
  EXPECT_EQ(sim.reports().size(), 2u);
  EXPECT_EQ(sim.wait(), 0);
}

TEST(Lines, TimeoutBeforeTheFrameCountFails) {
  kxsimtest::ChildProcess sim({KXD_EXECUTABLE, "simulate", kxsimtest::fixtureDirectory(), "pelco",
                               "--line", "udp:0", "--frames", "1", "--timeout", "0.3"},
                              false);
  EXPECT_TRUE(sim.readLine(kWait).has_value());
  EXPECT_EQ(sim.wait(kWait), 1);
}

}  // namespace
