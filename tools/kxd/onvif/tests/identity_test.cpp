// The device's serial number and endpoint UUID: stable for one camera,
// different for two, well formed.
#include "onvif/identity.h"

#include <gtest/gtest.h>

#include <regex>

namespace kxd::onvif {
namespace {

TEST(Identity, SerialIsStableAndTellsCamerasApart) {
  const std::string one = serialNumber("Pelco-D", 1, "tcp:127.0.0.1:4000");
  EXPECT_EQ(one, serialNumber("Pelco-D", 1, "tcp:127.0.0.1:4000"));
  EXPECT_EQ(one.size(), 16u);
  const std::string others[] = {
      serialNumber("Pelco-D", 2, "tcp:127.0.0.1:4000"),
      serialNumber("Pelco-P", 1, "tcp:127.0.0.1:4000"),
      serialNumber("Pelco-D", 1, "tcp:127.0.0.1:4001"),
      serialNumber("Pelco-D1", 1, "tcp:127.0.0.1:4000"),
  };
  for (const std::string& other : others) EXPECT_NE(one, other);
}

// Two bridges of one site, each with Pelco-D 1 on its own /dev/ttyUSB0:
// their site ids tell them apart; without one the number is unchanged.
TEST(Identity, SiteIdTellsBridgesApartAndLeavesOldNumbersAlone) {
  const std::string plain = serialNumber("Pelco-D", 1, "serial:/dev/ttyUSB0");
  EXPECT_EQ(plain, serialNumber("Pelco-D", 1, "serial:/dev/ttyUSB0", ""));
  // What the number was before site ids: stored in clients, it must not move.
  EXPECT_EQ(plain, "f73dc92ab15fca82");
  const std::string north = serialNumber("Pelco-D", 1, "serial:/dev/ttyUSB0", "north");
  const std::string south = serialNumber("Pelco-D", 1, "serial:/dev/ttyUSB0", "south");
  EXPECT_NE(north, plain);
  EXPECT_NE(north, south);
  EXPECT_NE(endpointUuid(north), endpointUuid(south));
}

TEST(Identity, EndpointIsAVersion4UuidUrn) {
  const std::string urn = endpointUuid(serialNumber("VISCA", 1, "visca-ip:10.0.0.2"));
  EXPECT_TRUE(std::regex_match(
      urn,
      std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << urn;
  EXPECT_EQ(urn, endpointUuid(serialNumber("VISCA", 1, "visca-ip:10.0.0.2")));
  EXPECT_NE(urn, endpointUuid(serialNumber("VISCA", 2, "visca-ip:10.0.0.2")));
}

}  // namespace
}  // namespace kxd::onvif
