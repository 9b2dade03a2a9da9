// The source format: what each record kind and each way of writing a field
// compiles to, byte for byte.
#include <gtest/gtest.h>

#include "format/compile.h"
#include "format/source_error.h"

namespace {

using kxd::Bytes;

// One source and the exact descriptor it must give. The cases are numbered by their position in
// the table, so the label is what tells them apart in a failure.
struct SourceCase {
  const char* label;
  // Pasted straight after "records:" and its line break, so each line needs its own indent and
  // line end. Several items may follow one another, as in "named kinds".
  const char* items;  // the lines under "records:"
  // Tag, length, then payload. "56 02 01 02" is tag 56 with two bytes, 0102 hex, which is the 258
  // of "presets: 258". Extra spaces between records are only for the reader.
  const char* bytesHex;
};

// Lets gtest name the case by its label when it fails.
void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.label;
}

class CompilesTo : public ::testing::TestWithParam<SourceCase> {};

// Compiles the items and compares the whole output, headers included, so a stray or missing byte
// anywhere fails the case.
TEST_P(CompilesTo, ExactBytes) {
  const SourceCase& c = GetParam();
  std::string error;
  // Dereferenced without a check, so the table must hold well-formed hex.
  Bytes expected = *kxd::parseHex(c.bytesHex, &error);
  Bytes got;
  try {
    got = kxd::compileSource(std::string("records:\n") + c.items, {"t.yaml", ""});
  } catch (const kxd::SourceError& e) {
    // FAIL also leaves the test, so a refused source reports its message alone, without a second
    // failure about bytes that were never made.
    FAIL() << e.what();
  }
  // Both sides go through formatHex, so a failure shows readable bytes and the spacing used in the
  // table does not matter.
  EXPECT_EQ(kxd::formatHex(got), kxd::formatHex(expected));
}

// Frame positions are stored as bits counted from the frame's end. Byte 5 of 7 gives (7 - 1 - 5) *
// 8 = 8, and oneBased sets the top bit, hence 80 08. The zoom axis has byte 4 of 7 at 16 (00 10)
// and directionByte 3 at 24 (00 18). An address span keeps its low 12 bits: -16 becomes 0F F0. An
// axis ends with mask, negative, stop and positive, each after its own length byte, so the stop
// left out of the pan axis is a single 00.
INSTANTIATE_TEST_SUITE_P(
    Records, CompilesTo,
    ::testing::Values(
        SourceCase{"model name with its zero byte", "  - name: \"Pelco-D\\0\"\n",
                   "00 08 50 65 6C 63 6F 2D 44 00"},
        SourceCase{"plain text, no zero byte added", "  - name: Cam 1\n", "00 05 43 61 6D 20 31"},
        SourceCase{"text escapes stand for single bytes", "  - aux: \"caf\\xE9\\u00FF\\t\"\n",
                   "09 06 63 61 66 E9 FF 09"},
        SourceCase{"settings for Pelco-D", "  - settings: {checksum: sum, first: 1}\n",
                   "01 05 10 00 20 00 00"},
        SourceCase{"settings, every field",
                   "  - settings: {checksum: xor, first: 0x2, leftOut: 3, form: negate, "
                   "clearBit7: true, bcd: true}\n",
                   "01 05 23 00 16 00 01"},
        SourceCase{"settings, a raw checksum class", "  - settings: {checksum: 15, form: keep}\n",
                   "01 05 00 00 F3 00 00"},
        SourceCase{"settings, all defaults", "  - settings: {}\n", "01 05 00 00 00 00 00"},
        SourceCase{"numbered command", "  - command: {code: 3, frame: \"31\"}\n", "03 01 31"},
        SourceCase{"fixed command, hex in groups",
                   "  - command: {code: 0x20, frame: \"FF00 0000\"}\n", "20 04 FF 00 00 00"},
        SourceCase{"speed command with a negative speed",
                   "  - command: {code: 16, speed: -5, frame: \"AB\"}\n", "10 02 FB AB"},
        SourceCase{"speed command with an explicit plus sign",
                   "  - command: {code: 17, speed: +127, frame: \"\"}\n", "11 01 7F"},
        SourceCase{"template of command 70 is tag 102",
                   "  - template: {code: 70, frame: \"81 46 00 00 00\"}\n", "66 05 81 46 00 00 00"},
        SourceCase{"value field by frame bit", "  - value: {code: 70, bit: 8, mask: \"FF\"}\n",
                   "46 03 00 08 FF"},
        SourceCase{"value field by byte of a frame",
                   "  - value: {code: 70, byte: 5, of: 7, mask: \"FF\", oneBased: true}\n",
                   "46 03 80 08 FF"},
        SourceCase{"value field on the last byte",
                   "  - value: {code: 64, byte: 1, of: 2, mask: \"FF\"}\n", "40 03 00 00 FF"},
        SourceCase{"value field with a 15-bit position",
                   "  - value: {code: 79, bit: 32767, mask: \"\"}\n", "4F 02 7F FF"},
        SourceCase{"address field by span", "  - address: {span: -16, mask: \"00 FF\"}\n",
                   "40 04 0F F0 00 FF"},
        SourceCase{"address field by byte",
                   "  - address: {byte: 1, mask: \"FF\", oneBased: true}\n", "40 03 8F F0 FF"},
        SourceCase{"address field, widest span", "  - address: {span: -2048, mask: \"FF\"}\n",
                   "40 03 08 00 FF"},
        SourceCase{"address field, positive span", "  - address: {span: 2047, mask: \"\"}\n",
                   "40 02 07 FF"},
        SourceCase{"pan/tilt/zoom template", "  - ptzTemplate: \"FF 00 00 00 00 00 00\"\n",
                   "04 07 FF 00 00 00 00 00 00"},
        SourceCase{"pan axis by bits",
                   "  - panAxis: {input: [0, 100], output: [0, 63], bit: 8, mask: \"3F\", "
                   "negative: \"04\", positive: \"02\"}\n",
                   "30 13 00 00 00 64 00 00 00 3F 00 08 00 00 01 3F 01 04 00 01 02"},
        SourceCase{
            "zoom axis by bytes of a 7-byte frame",
            "  - zoomAxis: {input: [0, 7], output: [0, 7], byte: 4, directionByte: 3, of: 7, "
            "mask: \"\", negative: \"40\", stop: \"\", positive: \"20\"}\n",
            "32 12 00 00 00 07 00 00 00 07 00 10 00 18 00 01 40 00 01 20"},
        SourceCase{"interface", "  - interface: \"RS485: 2400,8,N,1\"\n",
                   "0D 11 52 53 34 38 35 3A 20 32 34 30 30 2C 38 2C 4E 2C 31"},
        SourceCase{"preset count", "  - presets: 258\n", "56 02 01 02"},
        SourceCase{"button with tiles and an icon name",
                   "  - element: {pos: [0, 2], kind: button, tiles: 4, text: \"up\"}\n",
                   "0A 06 00 02 02 01 75 70"},
        SourceCase{
            "soft key radio button of group 8",
            "  - element: {pos: [3, 1], kind: radio, group: 8, softkey: true, text: \"F1\"}\n",
            "0A 06 03 01 10 1F 46 31"},
        SourceCase{"named kinds",
                   "  - element: {pos: [0, 0], kind: image}\n"
                   "  - element: {pos: [0, 0], kind: indexed, tiles: 2}\n"
                   "  - element: {pos: [0, 0], kind: check, tiles: 8}\n",
                   "0A 04 00 00 00 00  0A 04 00 00 01 11  0A 04 00 00 03 17"},
        SourceCase{"element kind as a number", "  - element: {pos: [1, 1], kind: 32}\n",
                   "0A 04 01 01 00 20"},
        SourceCase{"element with inline image bytes",
                   "  - element: {pos: [5, 5], kind: image, image: \"89 50 4E 47\"}\n",
                   "0A 08 05 05 00 00 89 50 4E 47"},
        SourceCase{"raw record of an unknown tag", "  - raw: {tag: 200, hex: \"01 02\"}\n",
                   "C8 02 01 02"},
        SourceCase{"long header where a short one would do",
                   "  - raw: {tag: 200, hex: \"01 02\"}\n    header: long\n", "C8 80 00 02 01 02"},
        SourceCase{"short header said outright", "  - presets: 1\n    header: short\n",
                   "56 02 00 01"},
        SourceCase{"tail bytes after the last record", "  - presets: 1\n  - tail: \"03 80\"\n",
                   "56 02 00 01 03 80"},
        SourceCase{"multi-line hex string", "  - ptzTemplate: \"FF 00\n      01 02\"\n",
                   "04 04 FF 00 01 02"},
        SourceCase{
            "block style record with comments",
            "  - command:  # stop\n      code: 32\n      frame: \"FF 00\"  # sync, address\n",
            "20 02 FF 00"}));

// The first length that needs the long header, chosen here without a "header" line. The output
// starts with the tag 04, the marker 80 and the length 00 80, which is 128, so four bytes come
// before the payload.
TEST(CompilesTo, PayloadsOf128BytesTakeTheLongHeader) {
  std::string hex;
  // Each pair is followed by a space, so the string also ends in one, which the hex reader must
  // accept.
  for (int i = 0; i < 128; ++i) hex += "AB ";
  Bytes got = kxd::compileSource("records:\n  - ptzTemplate: \"" + hex + "\"\n", {"t.yaml", ""});
  // Has to be an ASSERT, since the next line takes the first five bytes and a shorter result would
  // be read past its end.
  ASSERT_EQ(got.size(), 4u + 128u);
  EXPECT_EQ(kxd::formatHex(Bytes(got.begin(), got.begin() + 5)), "04 80 00 80 AB");
}

// A descriptor has no bytes of its own around its records, so no records means no output. The list
// must still be written: a source without 'records:' is refused.
TEST(CompilesTo, EmptyRecordListIsAnEmptyDescriptor) {
  EXPECT_TRUE(kxd::compileSource("records: []\n", {"t.yaml", ""}).empty());
}

}  // namespace
