// kxd dump: the fixture's dump against its expected text, and the lines of
// records that the driver cannot read whole.
#include "format/dump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "format/compile.h"

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

kxd::Bytes hex(const std::string& text) {
  std::string error;
  return *kxd::parseHex(text, &error);
}

TEST(Dump, FixtureMatchesItsExpectedText) {
  kxd::Bytes bytes = kxd::compileFile(KXD_FIXTURES_DIR "/dump-fixture.yaml");
  EXPECT_EQ(kxd::dumpDescriptor(bytes), readText(KXD_FIXTURES_DIR "/dump-fixture.txt"));
}

struct CutCase {
  const char* label;
  const char* descriptorHex;
  const char* lastLine;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.label;
}

class DumpOfCutRecord : public ::testing::TestWithParam<CutCase> {};

TEST_P(DumpOfCutRecord, ShowsWhatTheDriverReads) {
  std::string dump = kxd::dumpDescriptor(hex(GetParam().descriptorHex));
  std::string last = dump.substr(dump.rfind('\n', dump.size() - 2) + 1);
  EXPECT_EQ(last, std::string(GetParam().lastLine) + "\n") << dump;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpOfCutRecord,
    ::testing::Values(
        CutCase{"lone tag byte", "04 00 21",
                "0x0002  tag  33  autoFocus        ?      len     ?  cut: 1 of 2 header bytes "
                "present; the driver reads no record from here on"},
        CutCase{"long header of three bytes", "04 00 03 80 01",
                "0x0002  tag   3  numberedCommand  long   len     ?  cut: 3 of 4 header bytes "
                "present; the driver reads no record from here on"},
        CutCase{"long header, payload cut", "04 00 03 80 01 00 AA",
                "0x0002  tag   3  numberedCommand  long   len   256  cut: 1 of 256 payload bytes "
                "present; the driver reads no record from here on"},
        CutCase{"record ending on the last byte is whole", "04 00 09 02 41 00",
                "0x0002  tag   9  auxText          short  len     2  text=\"A\\0\""}));

}  // namespace
