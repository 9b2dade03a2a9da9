// kxd dump: the fixture's dump against its expected text, the kind each
// record's layout decodes it as (or raw bytes where its fields would not
// write it back), and the lines of records that the driver cannot read
// whole.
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

struct KindCase {
  const char* label;
  const char* descriptorHex;
  const char* fields;  // the line after its length
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.label;
}

class DumpOfRecord : public ::testing::TestWithParam<KindCase> {};

TEST_P(DumpOfRecord, DecodesItWithItsLayout) {
  const std::string line = kxd::dumpDescriptor(hex(GetParam().descriptorHex));
  // The fields follow "len", the length in five places and two blanks.
  const std::size_t at = line.find(" len ");
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_EQ(line.substr(at + 12), std::string(GetParam().fields) + "\n") << line;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DumpOfRecord,
    ::testing::Values(
        KindCase{"address field", "40 03 8F F8 FF", "oneBased=true span=-8 mask=<FF>"},
        KindCase{"tag 64 with bits 4 to 6 set: a value field", "40 03 7F F8 FF",
                 "code=64 oneBased=false bit=32760 mask=<FF>"},
        KindCase{"value field of one byte", "46 01 80", "raw <80> (does not decode as valueField)"},
        KindCase{"settings", "01 05 3A 00 17 00 01",
                 "checksum=xor first=3 leftOut=10 form=keep clearBit7=true bcd=true"},
        KindCase{"settings with mode bit 3 set", "01 05 10 00 28 00 00",
                 "raw <10 00 28 00 00> (does not decode as settings)"},
        KindCase{"axis field", "30 10 00 00 00 64 00 00 00 3F 00 08 00 00 00 00 00 00",
                 "input=0,100 output=0,63 bit=8 mask=<> directionBit=0 negative=<> stop=<> "
                 "positive=<>"},
        KindCase{"axis field with a byte left over",
                 "30 11 00 00 00 64 00 00 00 3F 00 08 00 00 00 00 00 00 EE",
                 "raw <00 00 00 64 00 00 00 3F 00 08 00 00 00 00 00 00 EE> (does not decode as "
                 "panField)"},
        KindCase{"speed command", "10 02 FB 01", "code=16 speed=-5 frame=<01>"},
        KindCase{"fixed command", "2F 01 BB", "code=47 frame=<BB>"},
        KindCase{"template", "61 01 AA", "code=65 frame=<AA>"},
        KindCase{"tag 102 is a numbered command's before a template's", "66 01 AA",
                 "code=102 frame=<AA>"}));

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
