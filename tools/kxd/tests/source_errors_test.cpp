// Broken sources: each is refused with the place (file:line:column, 1-based)
// and a message that says what is wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "format/compile.h"
#include "format/source_error.h"

namespace {

// One source that must be refused. The cases have no name generator, so gtest numbers them by
// position, and inserting one shifts the numbers of those after it. The label is what identifies a
// case in a failure.
struct BrokenCase {
  const char* label;
  const char* source;
  // The complete message, place included. In "  - settings: {first: 16}" the value starts at
  // column 23, hence 2:23. A field that is missing has no place of its own, so "command needs
  // 'speed'" gives 2:14, the opening brace of the mapping. A key given twice is reported at its
  // second appearance. A source without 'records:' has no line or column at all, just the file
  // name.
  const char* message;
};

// Shows the label in gtest's failure output in place of the struct's pointers.
void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.label;
}

// Returns the error text instead of throwing, so that a test can compare it in one expression.
// Just SourceError is caught: an exception of another type leaves the function and fails the test,
// so a parser error that is not turned into a SourceError shows up here.
std::string errorOf(const std::string& source) {
  try {
    // "t.yaml" is only a name for the messages, and no such file is read. It is the prefix of the
    // expected messages, so changing it means changing them all.
    kxd::compileSource(source, {"t.yaml", ""});
  } catch (const kxd::SourceError& e) {
    // The text is copied into the returned string before the exception object is destroyed.
    return e.what();
  }
  // Equals no expected message, so a source that is accepted by mistake fails the comparison and
  // the output says why.
  return "(compiled)";
}

// Adds nothing to the base but the name. The table's tests run as the suite "Cases/BrokenSource",
// apart from the plain "BrokenSource" suite of the TEST cases further down. That prefix matters,
// because gtest refuses a suite whose tests use different fixture classes.
class BrokenSource : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSource, IsRefusedWithPlaceAndReason) {
  // Compares the text and not the pointer, since one side is a std::string. The match is exact, so
  // rewording a message in the compiler or moving its place by one column breaks the case.
  EXPECT_EQ(errorOf(GetParam().source), GetParam().message);
}

#define R "records:\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSource,
    ::testing::Values(
        BrokenCase{"a tab indenting a list item", R "\t- name: x\n",
                   "t.yaml:2:1: tabs are not allowed for indentation: indent with spaces"},
        BrokenCase{"a tab indenting the second item", R "  - name: x\n\t- name: y\n",
                   "t.yaml:3:1: tabs are not allowed for indentation: indent with spaces"},
        BrokenCase{"a tab after spaces in a mapping",
                   R "  - settings:\n      first: 1\n  \t  bcd: true\n",
                   "t.yaml:4:3: tabs are not allowed for indentation: indent with spaces"},
        BrokenCase{"a tab before the top key", "\trecords:\n  - name: x\n",
                   "t.yaml:1:1: tabs are not allowed for indentation: indent with spaces"},
        BrokenCase{"YAML syntax without a tab", R "  - name: [x\n",
                   "t.yaml:3:1: end of sequence flow not found"},
        BrokenCase{"empty file", "", "t.yaml: the source holds no 'records:'"},
        BrokenCase{"a lone comma, on which yaml-cpp's LoadAll loops", ",\n",
                   "t.yaml: the source holds no 'records:'"},
        BrokenCase{"two documents", "a: 1\n---\nb: 2\n",
                   "t.yaml:2:1: a source holds one YAML document, not more"},
        BrokenCase{"unknown top-level key", "record:\n  - presets: 1\n",
                   "t.yaml:1:1: the source has no field 'record'; its fields are records"},
        BrokenCase{"records not a list", "records: 5\n",
                   "t.yaml:1:10: records must be a list, one item per record"},
        BrokenCase{"item not a mapping", R "  - 5\n",
                   "t.yaml:2:5: a record is a mapping from its kind to its fields, such as '- "
                   "presets: 64'"},
        BrokenCase{
            "misspelt kind", R "  - presets: 1\n  - nmae: x\n",
            "t.yaml:3:5: 'nmae' is not a record kind; the kinds are name, settings, command, "
            "template, value, address, ptzTemplate, panAxis, tiltAxis, zoomAxis, interface, "
            "presets, aux, element, raw, tail"},
        BrokenCase{"two kinds in one item", R "  - name: a\n    aux: b\n",
                   "t.yaml:2:5: one record per list item: this one has both 'name' and 'aux'"},
        BrokenCase{"bare number as a frame", R "  - command: {code: 32, frame: 20}\n",
                   "t.yaml:2:32: command: frame must be a quoted hex string such as \"FF 01\", not "
                   "the bare value '20'"},
        BrokenCase{"odd hex digit count", R "  - command: {code: 32, frame: \"FF 0\"}\n",
                   "t.yaml:2:32: command: frame: '0' has an odd number of hex digits: each byte is "
                   "two digits"},
        BrokenCase{"not hex", R "  - ptzTemplate: \"FG\"\n",
                   "t.yaml:2:18: ptzTemplate: 'FG' is not hex: write bytes as hex digit pairs, "
                   "like \"FF 01\""},
        BrokenCase{"number out of range", R "  - settings: {first: 16}\n",
                   "t.yaml:2:23: settings: first must be from 0 to 15, not 16"},
        BrokenCase{"leading zero", R "  - command: {code: 032, frame: \"\"}\n",
                   "t.yaml:2:21: command: code must be a number (decimal, or hex after 0x, with an "
                   "optional sign), not '032'"},
        BrokenCase{"quoted number", R "  - presets: \"12\"\n",
                   "t.yaml:2:14: presets must be a number, not a quoted string"},
        BrokenCase{"code of no command", R "  - command: {code: 64, frame: \"\"}\n",
                   "t.yaml:2:21: command: code must be 3, 16 to 47 or 101 to 104, not 64 "
                   "(parametrised commands 64 to 79 take a template and a value record)"},
        BrokenCase{"speed command without speed", R "  - command: {code: 16, frame: \"\"}\n",
                   "t.yaml:2:14: command needs 'speed'"},
        BrokenCase{"speed on a fixed command", R "  - command: {code: 32, speed: 1, frame: \"\"}\n",
                   "t.yaml:2:32: command: only speed commands (codes 16 to 31) have a speed"},
        BrokenCase{"bit and byte both",
                   R "  - value: {code: 70, bit: 8, byte: 5, of: 7, mask: \"FF\"}\n",
                   "t.yaml:2:37: value: byte: write either 'bit' or 'byte', not both"},
        BrokenCase{"byte without of", R "  - value: {code: 70, byte: 5, mask: \"FF\"}\n",
                   "t.yaml:2:29: value: byte needs 'of', the frame's length in bytes"},
        BrokenCase{
            "of without byte", R "  - value: {code: 70, bit: 8, of: 7, mask: \"FF\"}\n",
            "t.yaml:2:35: value: of is the frame length for a byte position: it goes with 'byte'"},
        BrokenCase{"byte past the frame", R "  - value: {code: 70, byte: 7, of: 7, mask: \"FF\"}\n",
                   "t.yaml:2:29: value: byte must be from 0 to 6, not 7"},
        BrokenCase{"no bit position", R "  - value: {code: 70, mask: \"FF\"}\n",
                   "t.yaml:2:12: value: bit is missing: give 'bit', or 'byte' and 'of'"},
        BrokenCase{"duplicate key", R "  - settings: {first: 1, first: 2}\n",
                   "t.yaml:2:26: settings: 'first' appears twice"},
        BrokenCase{"unknown word", R "  - settings: {checksum: crc}\n",
                   "t.yaml:2:26: settings: checksum must be one of none, xor, sum or a number from "
                   "0 to 15, not 'crc'"},
        BrokenCase{"flag that is not true or false", R "  - settings: {bcd: yes}\n",
                   "t.yaml:2:21: settings: bcd must be true or false, not 'yes'"},
        BrokenCase{
            "tail before a record", R "  - tail: \"03\"\n  - presets: 2\n",
            "t.yaml:3:5: a tail holds the bytes after the last record: it must be the last item"},
        BrokenCase{"header on a tail", R "  - tail: \"03\"\n    header: long\n",
                   "t.yaml:3:13: a tail is bytes, not a record: it has no header"},
        BrokenCase{"radio without group", R "  - element: {pos: [0, 0], kind: radio}\n",
                   "t.yaml:2:34: element: kind radio needs 'group', 1 to 8"},
        BrokenCase{"text and image both",
                   R "  - element: {pos: [0, 0], kind: 1, text: \"a\", image: \"00\"}\n",
                   "t.yaml:2:14: element: give at most one of text, image and file"},
        BrokenCase{"tiles that do not exist",
                   R "  - element: {pos: [0, 0], kind: button, tiles: 3}\n",
                   "t.yaml:2:49: element: tiles must be one of 0, 2, 4, 8, not '3'"},
        BrokenCase{"position of one number", R "  - element: {pos: [0], kind: button}\n",
                   "t.yaml:2:20: element: pos must be a pair of numbers, like [0, 100]"},
        BrokenCase{"missing image file",
                   R "  - element: {pos: [0, 0], kind: image, file: \"missing.png\"}\n",
                   "t.yaml:2:47: element: file 'missing.png': cannot open: No such file or "
                   "directory"},
        BrokenCase{"image file by an absolute path",
                   R "  - element: {pos: [0, 0], kind: image, file: /dev/zero}\n",
                   "t.yaml:2:47: element: file '/dev/zero': an absolute path is refused: give a "
                   "path relative to the source's folder, such as icons/up.png"},
        BrokenCase{"image file above the source's folder",
                   R "  - element: {pos: [0, 0], kind: image, file: icons/../../x.png}\n",
                   "t.yaml:2:47: element: file 'icons/../../x.png': a path with '..' leaves the "
                   "source's folder: give a path relative to the source's folder, such as "
                   "icons/up.png"},
        BrokenCase{"image file of no name",
                   R "  - element: {pos: [0, 0], kind: image, file: \"\"}\n",
                   "t.yaml:2:47: element: file '': the path is empty: give a path relative to the "
                   "source's folder, such as icons/up.png"},
        BrokenCase{"image file that is the folder",
                   R "  - element: {pos: [0, 0], kind: image, file: .}\n",
                   "t.yaml:2:47: element: file '.': a directory, not a regular file: only regular "
                   "files are read"},
        BrokenCase{"character beyond one byte", R "  - name: \"\\u0100\"\n",
                   "t.yaml:2:11: name: \"\xC4\x80\" (U+0100) cannot be stored: descriptor texts "
                   "hold U+0000 to U+00FF"},
        BrokenCase{"a Greek letter as itself", R "  - aux: \"Zoom \xCE\xA9\"\n",
                   "t.yaml:2:10: aux: \"\xCE\xA9\" (U+03A9) cannot be stored: descriptor texts "
                   "hold U+0000 to U+00FF"},
        BrokenCase{"a character of four UTF-8 bytes", R "  - name: cam \xF0\x9F\x93\xB7\n",
                   "t.yaml:2:11: name: \"\xF0\x9F\x93\xB7\" (U+1F4F7) cannot be stored: "
                   "descriptor texts hold U+0000 to U+00FF"},
        BrokenCase{"a surrogate is no UTF-8", R "  - name: \"\xED\xA0\x80\"\n",
                   "t.yaml:2:11: name: the source file is not UTF-8 text"},
        BrokenCase{"explicit YAML tag", R "  - ptzTemplate: !!str \"FF\"\n",
                   "t.yaml:2:18: ptzTemplate: explicit YAML tags such as 'tag:yaml.org,2002:str' "
                   "are not used"},
        BrokenCase{"address span too wide", R "  - address: {span: -2049, mask: \"FF\"}\n",
                   "t.yaml:2:21: address: span must be from -2048 to 2047, not -2049"},
        BrokenCase{"axis without mask",
                   R "  - panAxis: {input: [0, 100], output: [0, 63], bit: 8}\n",
                   "t.yaml:2:14: panAxis needs 'mask'"},
        BrokenCase{"raw tag past 255", R "  - raw: {tag: 256, hex: \"\"}\n",
                   "t.yaml:2:16: raw: tag must be from 0 to 255, not 256"}));

TEST(BrokenSource, ShortHeaderCannotHold128Bytes) {
  // Two digits for each byte, so 256 digits make 128 bytes. They stand in one unbroken group,
  // which the hex reader accepts just like separate pairs.
  std::string hex(128 * 2, 'A');
  EXPECT_EQ(errorOf(R "  - presets: 1\n  - ptzTemplate: \"" + hex + "\"\n    header: short\n"),
            "t.yaml:3:5: ptzTemplate: payload of 128 bytes does not fit the short header (at "
            "most 127): use header: long");
}

// A parser that calls itself for each bracket could run out of stack here, which would end the
// whole test program and not just this test. The fault has to arrive as an ordinary SourceError.
TEST(BrokenSource, DeepNestingIsAnErrorNotACrash) {
  // The brackets are never closed, so the depth limit must be met before the parser can complain
  // about a missing end.
  std::string deep = R "  - raw: " + std::string(100000, '[');
  // yaml-cpp's mark for this fault is only roughly where the nesting is.
  EXPECT_THAT(errorOf(deep),
              ::testing::MatchesRegex("t\\.yaml:[0-9]+:[0-9]+: the YAML nests too deeply"));
}

// E9 on its own opens a three-byte UTF-8 sequence, but a quote follows it, so the text is
// malformed. To store that byte a source writes the YAML escape "\xE9", which is plain ASCII in
// the file. The place is the start of the value, column 11, not the bad byte.
TEST(BrokenSource, InvalidUtf8IsRefused) {
  EXPECT_EQ(errorOf(R "  - name: \"caf\xE9\"\n"),
            "t.yaml:2:11: name: the source file is not UTF-8 text");
}

}  // namespace
