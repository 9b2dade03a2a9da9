// The line grammar: each kind, the default VISCA over IP port, bracketed
// IPv6 hosts, and the texts that are refused with what would be accepted.
#include "line/line_address.h"

#include <gtest/gtest.h>

namespace kxline {
namespace {

TEST(LineAddressText, NamesEachLineKind) {
  using Kind = LineAddress::Kind;
  struct Case {
    const char* text;
    bool ok;
    Kind kind;
    const char* where;      // device, or "host port"
    const char* described;  // what describeLine gives back
  } cases[] = {
      {"none", true, Kind::None, "", "none"},
      {"serial:/dev/ttyUSB0", true, Kind::Serial, "/dev/ttyUSB0", "serial:/dev/ttyUSB0"},
      {"pty:/dev/pts/3", true, Kind::Serial, "/dev/pts/3", "serial:/dev/pts/3"},
      {"tcp:127.0.0.1:4001", true, Kind::Tcp, "127.0.0.1 4001", "tcp:127.0.0.1:4001"},
      {"udp:camera.local:52381", true, Kind::Udp, "camera.local 52381", "udp:camera.local:52381"},
      {"tcp:[::1]:4001", true, Kind::Tcp, "::1 4001", "tcp:[::1]:4001"},
      {"visca-ip:10.0.0.7", true, Kind::ViscaIp, "10.0.0.7 52381", "visca-ip:10.0.0.7:52381"},
      {"visca-ip:10.0.0.7:1259", true, Kind::ViscaIp, "10.0.0.7 1259", "visca-ip:10.0.0.7:1259"},
      {"visca-ip:[fe80::1]", true, Kind::ViscaIp, "fe80::1 52381", "visca-ip:[fe80::1]:52381"},
      {"visca-ip:cam:65535", true, Kind::ViscaIp, "cam 65535", "visca-ip:cam:65535"},
      {"tcp:127.0.0.1", false, {}, "", ""},
      {"tcp:127.0.0.1:0", false, {}, "", ""},
      {"tcp:127.0.0.1:65536", false, {}, "", ""},
      {"tcp:::1:4001", false, {}, "", ""},
      {"udp::4001", false, {}, "", ""},
      {"visca-ip:", false, {}, "", ""},
      {"visca-ip:cam:", false, {}, "", ""},
      {"visca-ip:cam:x1", false, {}, "", ""},
      {"visca-ip:[::1", false, {}, "", ""},
      {"serial:", false, {}, "", ""},
      {"usb:/dev/x", false, {}, "", ""},
      {"", false, {}, "", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<LineAddress> target = parseLineAddress(c.text, &error);
    EXPECT_EQ(target.has_value(), c.ok) << c.text;
    if (!target) {
      EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
      EXPECT_NE(error.find("visca-ip:HOST[:PORT]"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(target->kind, c.kind) << c.text;
    const std::string where = target->kind == Kind::Serial ? target->device
                              : target->kind == Kind::None ? ""
                                                           : target->host + " " + target->port;
    EXPECT_EQ(where, c.where) << c.text;
    EXPECT_EQ(describeLine(*target), c.described) << c.text;
  }
}

}  // namespace
}  // namespace kxline
