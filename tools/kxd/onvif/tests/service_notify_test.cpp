// The service manager's notifications: each message one datagram on a
// socket path or an abstract name, as a manager's socket receives it; a
// socket that cannot be reached is a message naming it, never a crash.
#include "onvif/service_notify.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace kxd::onvif {
namespace {

// The manager's end, bound to a path or (with a leading '@') an abstract name.
class Manager {
 public:
  explicit Manager(const std::string& name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, name.data(), name.size());
    if (name[0] == '@') a.sun_path[0] = '\0';
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                                    (name[0] == '@' ? 0 : 1));
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), length) == 0;
  }
  ~Manager() { ::close(fd_); }
  bool bound() const { return bound_; }
  std::optional<std::string> next(int milliseconds = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) != 1) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

std::string scratchPath(const char* leaf) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kxd-notify-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / leaf;
  std::filesystem::remove(path);
  return path.string();
}

TEST(ServiceNotify, EachMessageIsOneDatagramOnAPathOrAnAbstractName) {
  const std::string pid = std::to_string(::getpid());
  for (const std::string& socket : {scratchPath("notify"), "@kxd-notify-test-" + pid}) {
    SCOPED_TRACE(socket);
    Manager manager(socket);
    ASSERT_TRUE(manager.bound());
    const ServiceNotifier notifier(socket);
    ASSERT_TRUE(notifier.active());
    EXPECT_EQ(notifier.send(readyMessage("serving 1 camera:\nGate")), "");
    EXPECT_EQ(manager.next(), "READY=1\nSTATUS=serving 1 camera: Gate\nMAINPID=" + pid + "\n");
    EXPECT_EQ(notifier.send(reloadingMessage()), "");
    const std::optional<std::string> reloading = manager.next();
    ASSERT_TRUE(reloading);
    EXPECT_EQ(reloading->rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << *reloading;
    EXPECT_EQ(notifier.send(stoppingMessage()), "");
    EXPECT_EQ(manager.next(), "STOPPING=1\n");
  }
}

TEST(ServiceNotify, ASocketThatCannotBeReachedIsAMessage) {
  const struct {
    std::string socket;
    const char* says;
  } cases[] = {
      {scratchPath("nobody-here"), "No such file or directory"},
      {"@kxd-notify-test-nobody-" + std::to_string(::getpid()), "Connection refused"},
      {"notify", "not an AF_UNIX socket path"},
      {"vsock:2:1234", "not an AF_UNIX socket path"},
      {"/" + std::string(200, 'x'), "at most 107 bytes"},
  };
  for (const auto& c : cases) {
    const std::string why = ServiceNotifier(c.socket).send(readyMessage("x"));
    EXPECT_NE(why.find("notification socket " + c.socket), std::string::npos) << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

TEST(ServiceNotify, WithoutTheVariableNothingIsSent) {
  const char* saved = std::getenv(kNotifySocketVariable);
  const std::string kept = saved ? saved : "";
  ::unsetenv(kNotifySocketVariable);
  const ServiceNotifier none = ServiceNotifier::fromEnvironment();
  EXPECT_FALSE(none.active());
  EXPECT_EQ(none.send(readyMessage("x")), "");

  const std::string socket = scratchPath("from-environment");
  Manager manager(socket);
  ::setenv(kNotifySocketVariable, socket.c_str(), 1);
  EXPECT_EQ(ServiceNotifier::fromEnvironment().send(stoppingMessage()), "");
  EXPECT_EQ(manager.next(), "STOPPING=1\n");
  if (saved)
    ::setenv(kNotifySocketVariable, kept.c_str(), 1);
  else
    ::unsetenv(kNotifySocketVariable);
}

}  // namespace
}  // namespace kxd::onvif
