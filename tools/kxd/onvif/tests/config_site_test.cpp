// The configuration's site-id: read when it is a short printable label,
// refused (naming the key) otherwise; absent, no site id at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "onvif/config.h"

namespace kxd::onvif {
namespace {

std::optional<OnvifConfig> readWithSiteLine(const std::string& siteLine, std::string* error) {
  char path[] = "/tmp/kxd-config-site-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(path) << siteLine
                      << "cameras:\n  - directory: /tmp\n    model: Pelco-D\n    port: 8081\n";
  std::optional<OnvifConfig> read = readConfigFile(path, error);
  std::remove(path);
  return read;
}

TEST(ConfigSiteId, ReadOrRefused) {
  struct Case {
    std::string line;
    bool accepted;
    std::string siteId;
  } cases[] = {
      {"", true, ""},
      {"site-id: north-gate\n", true, "north-gate"},
      {"site-id: \"bridge 2\"\n", true, "bridge 2"},
      {"site-id: " + std::string(64, 'a') + "\n", true, std::string(64, 'a')},
      {"site-id: " + std::string(65, 'a') + "\n", false, ""},
      {"site-id: \"\"\n", false, ""},
      {"site-id: \"a\\tb\"\n", false, ""},
      {"site-id: [a, b]\n", false, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    std::optional<OnvifConfig> read = readWithSiteLine(c.line, &error);
    ASSERT_EQ(read.has_value(), c.accepted) << c.line << error;
    if (read) {
      EXPECT_EQ(read->siteId, c.siteId);
    } else {
      EXPECT_NE(error.find("site-id"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace kxd::onvif
