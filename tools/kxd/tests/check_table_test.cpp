// The descriptor checks, one table: each broken descriptor (a source, or
// bytes as hex) with every finding it must give, exactly as kxd check
// prints it, and beside it a clean descriptor that gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_support.h"

namespace {

using Lines = std::vector<std::string>;

struct CheckCase {
  std::string label;
  std::string input;  // source items under "records:", or hex bytes
  bool binary;
  Lines expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.label;
}

const std::string markup =
    "the driver puts descriptor texts into the capability document unescaped, so hosts that read "
    "it as XML fail or misread the element [document-markup]";
const std::string N = "  - name: \"Cam\\0\"\n";  // a model name, so that no-name stays quiet
const std::string T7 = "  - ptzTemplate: \"FF 00 00 00 00 00 00\"\n";
const std::string PAN =
    "  - panAxis: {input: [0, 100], output: [0, 63], byte: 4, directionByte: 3, of: 7, "
    "mask: \"3F\", negative: \"04\", positive: \"02\"}\n";
const std::string ZOOM =
    "  - zoomAxis: {input: [0, 100], output: [0, 0], bit: 0, directionByte: 3, of: 7, mask: \"\", "
    "negative: \"40\", positive: \"20\"}\n";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string hexBytes(int n, const char* byte = "00") {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(i ? " " : "") + byte;
  return out;
}

// n image elements (ids 1000 and up) with no bytes, so each prints an
// empty icon name.
std::string images(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "  - element: {pos: [" + std::to_string(i) + ", 0], kind: image}\n";
  return out;
}

std::vector<CheckCase> cases() {
  return {
      // Framing.
      {"clean: one name record", "00 04 43 61 6D 00", true, {}},
      {"a cut record",
       "00 04 43 61 6D 00 0A 05 00 00",
       true,
       {"t.kxd:0x0006: error: record of tag 10 (element) is cut: its header announces 5 bytes of "
        "payload, 2 are there; the driver reads nothing from here on [cut-record]"}},
      {"a cut record written as a tail",
       N + "  - tail: \"0A 05 00 00\"\n",
       false,
       {"t.yaml:3:5: error: record of tag 10 (element) is cut: its header announces 5 bytes of "
        "payload, 2 are there; the driver reads nothing from here on [cut-record]"}},
      {"one trailing byte",
       "00 04 43 61 6D 00 0A",
       true,
       {"t.kxd:0x0006: error: 1 byte after the last record form no record: a record header "
        "needs 2 bytes; the driver reads nothing from here on [trailing-bytes]"}},
      {"a cut long header",
       "00 04 43 61 6D 00 0A 80 00",
       true,
       {"t.kxd:0x0006: error: 3 bytes after the last record form no record: the long header "
        "form needs 4 bytes; the driver reads nothing from here on [trailing-bytes]"}},
      {"clean: a file of 65536 bytes",
       N + "  - element: {pos: [0, 0], kind: image, image: \"" + hexBytes(65522) + "\"}\n",
       false,
       {}},
      {"a file over 65536 bytes",
       N + "  - element: {pos: [0, 0], kind: image, image: \"" + hexBytes(65523) + "\"}\n",
       false,
       {"t.yaml:3:5: error: file of 65537 bytes: the driver loads only the first 65536: the "
        "record of tag 10 (element) at 0x0006 is lost or cut [too-large]"}},
      {"an unknown tag",
       N + "  - raw: {tag: 200, hex: \"01\"}\n",
       false,
       {"t.yaml:3:5: warning: tag 200 is not one the driver reads: it steps over this record "
        "[unknown-tag]"}},
      {"clean: the same record with a tag the driver reads",
       N + "  - raw: {tag: 9, hex: \"41\"}\n",
       false,
       {}},
      {"clean: five-byte settings", N + "  - settings: {checksum: sum, first: 1}\n", false, {}},
      {"a short settings record",
       N + "  - raw: {tag: 1, hex: \"10 00 20\"}\n",
       false,
       {"t.yaml:3:5: error: settings record of 3 bytes: the settings take 5 (checksum range, "
        "reserved, checksum mode, reserved, value flags); the driver reads the missing ones as 0 "
        "[short-payload]"}},
      {"a short element",
       N + "  - raw: {tag: 10, hex: \"01 02 03\"}\n",
       false,
       {"t.yaml:3:5: error: element record of 3 bytes: an element takes at least 4 (position, "
        "flags, kind); the panel shows nothing for it, but it still counts in the element "
        "numbers [short-payload]"}},
      {"a speed record without its speed byte",
       N + "  - raw: {tag: 19, hex: \"\"}\n",
       false,
       {"t.yaml:3:5: error: speed record without its speed byte: the driver never picks it "
        "[short-payload]"}},
      {"an axis field shorter than its counts",
       N + T7 + ZOOM + "  - raw: {tag: 48, hex: \"00 00 00 64 00 00 00 3F 00 10 00 18 01\"}\n",
       false,
       {"t.yaml:5:5: error: pan field of 13 bytes: its layout needs 17 (16 plus its mask and "
        "direction bytes); the driver leaves the pan axis out of every move [short-payload]"}},
      {"a value field of one byte",
       N + "  - command: {code: 102, frame: \"00\"}\n  - raw: {tag: 70, hex: \"80\"}\n",
       false,
       {"t.yaml:4:5: error: value field of 1 byte: a value field takes at least 2 (one-based "
        "flag and frame bit); command 70 writes no value [short-payload]"}},
      {"an address field of one byte",
       N + "  - raw: {tag: 64, hex: \"0F\"}\n",
       false,
       {"t.yaml:3:5: error: address field of 1 byte: it takes at least 2 (the span); the driver "
        "makes no address mask, and command 64 writes no value [short-payload]"}},
      {"a preset count of one byte",
       N + "  - raw: {tag: 86, hex: \"10\"}\n",
       false,
       {"t.yaml:3:5: error: preset count of 1 byte: it takes 2; the driver reads the missing "
        "byte as 0 [short-payload]"}},
      {"clean: payloads of their layouts' sizes",
       N + "  - raw: {tag: 10, hex: \"01 02 03 04\"}\n  - raw: {tag: 19, hex: \"01 A0\"}\n"
           "  - raw: {tag: 64, hex: \"0F F8 FF\"}\n  - raw: {tag: 86, hex: \"00 10\"}\n",
       false,
       {}},
      {"a second settings record",
       N + "  - settings: {checksum: sum, first: 1}\n  - settings: {checksum: xor}\n",
       false,
       {"t.yaml:4:5: warning: another record of tag 1 (settings): the driver reads only the "
        "first one, never this one [ignored-record]"}},

      // Model names.
      {"no records at all",
       "",
       true,
       {"t.kxd: error: the file names no model: it does not open with a model name record (tag "
        "0), so the model list never shows it [no-name]"}},
      {"no model name",
       "  - presets: 4\n",
       false,
       {"t.yaml:2:5: error: the file names no model: it does not open with a model name record "
        "(tag 0), so the model list never shows it [no-name]"}},
      {"a model name after other records",
       N + "  - presets: 4\n  - name: \"Cam 2\"\n",
       false,
       {"t.yaml:4:5: error: model name 'Cam 2' stands after other records: the model list "
        "reads only the names at the head of the file and never shows this one "
        "[name-not-at-head]"}},
      {"clean: two names at the head", N + "  - name: \"Cam 2\"\n  - presets: 4\n", false, {}},
      {"clean: a name of 127 bytes", "  - name: \"" + repeat("n", 127) + "\"\n", false, {}},
      {"a name of 128 bytes",
       "  - name: \"" + repeat("n", 128) + "\"\n",
       false,
       {"t.yaml:2:5: error: model name of 128 bytes: names are at most 127 [name-too-long]"}},
      {"a name in the long header form",
       "  - name: \"Cam\\0\"\n    header: long\n",
       false,
       {"t.yaml:2:5: error: model name record in the long header form: the model list reads "
        "name records in the short form only and would list a wrong name [name-header]"}},
      {"an empty name",
       "  - name: \"\"\n",
       false,
       {"t.yaml:2:5: warning: empty model name: the model list shows an empty entry "
        "[empty-name]"}},

      // Settings and fields.
      {"checksum class 3",
       N + "  - settings: {checksum: 3, first: 1}\n",
       false,
       {"t.yaml:3:26: error: checksum class 3 is not one the driver knows (0 none, 1 xor, 2 "
        "sum): no frame gets a checksum [checksum-class]"}},
      {"clean: a value field inside its template, off the checksum byte",
       N + "  - settings: {checksum: sum, first: 1}\n"
           "  - command: {code: 102, frame: \"FF 00 00 07 00 00 00\"}\n"
           "  - value: {code: 70, bit: 8, mask: \"FF\"}\n",
       false,
       {}},
      {"value bits before the template's first byte",
       N + "  - command: {code: 102, frame: \"FF 00 00 07 00 00 00\"}\n"
           "  - value: {code: 70, bit: 48, mask: \"FF FF\"}\n",
       false,
       {"t.yaml:4:28: error: value field of command 70: value bits 8 to 15 fall before the first "
        "byte of its 7-byte template (frame bits 0 to 55): the driver drops them "
        "[value-outside-template]"}},
      {"a value field without mask bits",
       N + "  - command: {code: 102, frame: \"FF 00\"}\n  - value: {code: 70, bit: 0, mask: "
           "\"00\"}\n",
       false,
       {"t.yaml:4:37: warning: value field of command 70 has no mask bit set: the command's "
        "value never reaches its frame [empty-mask]"}},
      {"a mask of more than 32 bits",
       N + "  - command: {code: 102, frame: \"" + hexBytes(6) +
           "\"}\n"
           "  - value: {code: 70, bit: 0, mask: \"FF FF FF FF FF\"}\n",
       false,
       {"t.yaml:4:37: warning: value field of command 70 has 40 mask bits set: those after the "
        "32nd receive nothing [mask-too-wide]"}},
      {"value bits on the checksum byte",
       N + "  - settings: {checksum: sum, first: 1}\n"
           "  - command: {code: 102, frame: \"FF 00 00\"}\n"
           "  - value: {code: 70, bit: 0, mask: \"FF\"}\n",
       false,
       {"t.yaml:5:28: warning: value field of command 70 puts value bits into the frame's last "
        "byte, which the checksum overwrites [value-on-checksum]"}},
      {"clean: an address mask of two bytes",
       N + "  - address: {span: -16, mask: \"FF FF\"}\n",
       false,
       {}},
      {"an address span of 0",
       N + "  - address: {span: 0, mask: \"FF\"}\n",
       false,
       {"t.yaml:3:21: error: address field's span is 0 (not negative): the driver makes no "
        "address mask, so no frame carries the device address; a span of -8 x (N + 1) covers "
        "frame bytes 0 to N [address-span]"}},
      {"an address span of 0 that is command 64's value field",
       N + "  - template: {code: 64, frame: \"00\"}\n  - address: {span: 0, mask: \"FF\"}\n",
       false,
       {"t.yaml:4:21: warning: address field's span is 0 (not negative): the driver makes no "
        "address mask, so no frame carries the device address; the record serves only as "
        "command 64's value field [address-span]"}},
      {"address bits before the address mask",
       N + "  - address: {span: -8, mask: \"FF FF\"}\n",
       false,
       {"t.yaml:3:31: error: address bits 8 to 15 fall before the first byte of the 1-byte "
        "address mask (span -8): the driver drops them [address-outside-mask]"}},
      {"an address field without mask bits",
       N + "  - address: {span: -8, mask: \"00\"}\n",
       false,
       {"t.yaml:3:31: warning: address field has no mask bit set: the device address never "
        "reaches a frame [empty-mask]"}},
      {"clean: pan and zoom fields that fit their template", N + T7 + PAN + ZOOM, false, {}},
      {"an empty input range",
       N + T7 + ZOOM +
           "  - panAxis: {input: [50, 50], output: [0, 63], byte: 4, directionByte: 3, of: 7, "
           "mask: \"3F\", negative: \"04\", positive: \"02\"}\n",
       false,
       {"t.yaml:5:22: error: pan field's input range is 50 to 50: the driver cannot scale a "
        "speed and leaves the pan axis out of every move [axis-input-range]"}},
      {"direction bytes beyond the template",
       N + T7 + ZOOM +
           "  - panAxis: {input: [0, 100], output: [0, 63], byte: 4, directionBit: 56, "
           "mask: \"3F\", negative: \"04\", of: 7}\n",
       false,
       {"t.yaml:5:72: error: pan field's negative direction bytes (04) at frame bit 56 do not "
        "fit the 7-byte frame template: the driver leaves the pan axis out of every move with a "
        "negative speed [direction-bytes]"}},
      {"direction bits before the template's first byte",
       N + T7 + ZOOM +
           "  - panAxis: {input: [0, 100], output: [0, 63], byte: 4, directionBit: 52, "
           "mask: \"3F\", negative: \"FF\", of: 7}\n",
       false,
       {"t.yaml:5:72: warning: pan field's negative direction bytes (FF) at frame bit 52 reach "
        "before the frame template's first byte: their highest bits are dropped "
        "[direction-bits-dropped]"}},
      {"axis number bits before the template's first byte",
       N + T7 + ZOOM +
           "  - panAxis: {input: [0, 100], output: [0, 63], bit: 56, directionByte: 3, of: 7, "
           "mask: \"3F\", negative: \"04\", positive: \"02\"}\n",
       false,
       {"t.yaml:5:54: error: pan field: number bits 0 to 5 fall before the first byte of the "
        "7-byte frame template (frame bits 0 to 55): the driver drops them "
        "[axis-outside-template]"}},
      {"an axis mask too narrow for its numbers",
       N + T7 + ZOOM +
           "  - panAxis: {input: [0, 100], output: [0, 100], byte: 4, directionByte: 3, of: 7, "
           "mask: \"3F\", negative: \"04\", positive: \"02\"}\n",
       false,
       {"t.yaml:5:90: warning: pan field: numbers go up to 100 (7 bits), but its mask has 6 "
        "bits set: higher bits are dropped [axis-mask-narrow]"}},
      {"an axis field without a frame template",
       N + PAN,
       false,
       {"t.yaml:3:5: warning: pan field without a frame template (tag 4): no move ever uses it "
        "[axis-without-template]"}},

      // Frame lengths and pairs.
      {"clean: a command frame of 128 bytes",
       N + "  - command: {code: 32, frame: \"" + hexBytes(128) + "\"}\n",
       false,
       {}},
      {"a command frame of 129 bytes",
       N + "  - command: {code: 32, frame: \"" + hexBytes(129) + "\"}\n",
       false,
       {"t.yaml:3:32: error: frame of 129 bytes: the driver cuts command frames to their first "
        "128 bytes [frame-too-long]"}},
      {"a move speed frame of 65 bytes",
       N + "  - command: {code: 16, speed: 0, frame: \"" + hexBytes(65) + "\"}\n",
       false,
       {"t.yaml:3:42: error: frame of 65 bytes: the driver cuts move frames to their first 64 "
        "bytes [move-frame-too-long]"}},
      {"a frame template of 65 bytes",
       N + "  - ptzTemplate: \"" + hexBytes(65) + "\"\n" + ZOOM,
       false,
       {"t.yaml:3:5: error: frame template of 65 bytes: a move frame holds at most 64 bytes, so "
        "the driver refuses every move built from the template [move-frame-too-long]"}},
      {"clean: a frame template and a move frame of 64 bytes",
       N + "  - ptzTemplate: \"" + hexBytes(64) + "\"\n" + ZOOM +
           "  - command: {code: 16, speed: 0, frame: \"" + hexBytes(64) + "\"}\n",
       false,
       {}},
      {"empty frames",
       N + "  - command: {code: 32, frame: \"\"}\n  - command: {code: 3, frame: \"\"}\n"
           "  - command: {code: 19, speed: 1, frame: \"\"}\n",
       false,
       {"t.yaml:3:5: warning: empty frame: the driver sends nothing for command 32 (result -1) "
        "[empty-frame]",
        "t.yaml:4:5: warning: empty frame: the driver sends nothing for command 3 with this "
        "record's argument (result -1) [empty-frame]",
        "t.yaml:5:5: warning: speed record of speed 1 has no frame after its speed byte: the "
        "driver sends nothing for it [empty-frame]"}},
      {"a value field without its template",
       N + "  - value: {code: 65, bit: 0, mask: \"FF\"}\n",
       false,
       {"t.yaml:3:5: warning: value field of command 65 without its template (tag 97): the "
        "driver does not serve command 65 [no-template]"}},
      {"a template without its value field",
       N + "  - template: {code: 65, frame: \"00\"}\n",
       false,
       {"t.yaml:3:5: warning: template of command 65 without its value field (tag 65): the "
        "driver does not serve command 65 [no-value-field]"}},

      // Moves.
      // Moves carry no zoom: a stop is the template, a pure zoom move sends
      // nothing, as the model means.
      {"a frame template without a zoom field and no speed records", N + T7 + PAN, false, {}},
      // With speed records, stops and zoom moves come from them instead.
      {"a frame template without a zoom field beside speed records",
       N + T7 + PAN + "  - command: {code: 16, speed: 0, frame: \"FF 00 00 00 00 00 00\"}\n",
       false,
       {"t.yaml:3:5: warning: frame template without a zoom field: stops and pure zoom moves are "
        "encoded from the speed records (zoom speed 0 first, then pan speed 0), not from the "
        "template; a stop (0, 0, 0) sends the pan stop record, FF 00 00 00 00 00 00; zoom in (0, "
        "0, 1) sends FF 00 00 00 00 00 00, zoom out (0, 0, -1) sends FF 00 00 00 00 00 00 "
        "[ptz-no-zoom-field]"}},
      // The VISCA recipe: moves without zoom, zoom through code 21.
      {"a frame template without a zoom field, zoom by the zoom speed command",
       N + T7 + PAN +
           "  - command: {code: 21, speed: -100, frame: \"FF 00 00 40 00 00 00\"}\n"
           "  - command: {code: 21, speed: 0, frame: \"FF 00 00 00 00 00 00\"}\n"
           "  - command: {code: 21, speed: 100, frame: \"FF 00 00 20 00 00 00\"}\n",
       false,
       {}},
      {"a frame template without axis fields",
       N + T7,
       false,
       {"t.yaml:3:5: error: frame template without axis fields (panAxis, tiltAxis, zoomAxis): "
        "every move sends the bare template whatever its speeds, so pan left (-50, 0, 0) and pan "
        "right (50, 0, 0) both send FF 00 00 00 00 00 00 and the driver reports each as sent; add "
        "the axis fields that put speeds and directions into the template, or leave the template "
        "out if the model makes no moves [ptz-no-axis-fields]"}},
      {"a frame template without axis fields, with a stop record",
       N + "  - ptzTemplate: \"FF 00 00 00 00 00 01\"\n" +
           "  - command: {code: 18, speed: 0, frame: \"FF 00 00 00 00 00 00\"}\n",
       false,
       {"t.yaml:3:5: error: frame template without axis fields (panAxis, tiltAxis, zoomAxis): "
        "every move sends the bare template whatever its speeds, so pan left (-50, 0, 0) and pan "
        "right (50, 0, 0) both send FF 00 00 00 00 00 01 and the driver reports each as sent; add "
        "the axis fields that put speeds and directions into the template, or leave the template "
        "out if the model makes no moves [ptz-no-axis-fields]"}},
      {"a stop that only stops zoom",
       N + T7 + PAN +
           "  - command: {code: 18, speed: 0, frame: \"FF 00 00 00 00 00 01\"}\n"
           "  - command: {code: 18, speed: 5, frame: \"FF 00 00 20 00 00 20\"}\n",
       false,
       {"t.yaml:3:5: error: frame template without a zoom field: stops and pure zoom moves are "
        "encoded from the speed records (zoom speed 0 first, then pan speed 0), not from the "
        "template; a stop (0, 0, 0) sends the zoom stop record (FF 00 00 00 00 00 01) and leaves "
        "pan and tilt moving; zoom in (0, 0, 1) sends FF 00 00 20 00 00 20, zoom out (0, 0, -1) "
        "sends nothing. A zoomAxis field makes every move, stops included, come from the "
        "template [ptz-stop-zoom-only]"}},
      {"clean: the same with a zoom field",
       N + T7 + PAN + ZOOM + "  - command: {code: 18, speed: 0, frame: \"FF 00 00 00 00 00 01\"}\n",
       false,
       {}},
      {"speed records without a stop",
       N + "  - command: {code: 16, speed: 5, frame: \"A5\"}\n",
       false,
       {"t.yaml:3:5: warning: no move stops the camera: a stop (0, 0, 0) finds neither a zoom "
        "nor a pan speed record of speed 0, so the driver sends nothing [ptz-no-stop]"}},
      {"speed records whose stop is the zoom stop",
       N + "  - command: {code: 16, speed: 0, frame: \"A0\"}\n"
           "  - command: {code: 16, speed: 5, frame: \"A5\"}\n"
           "  - command: {code: 18, speed: 0, frame: \"B0\"}\n",
       false,
       {"t.yaml:5:5: warning: a stop (0, 0, 0) sends the zoom stop record (B0), which the driver "
        "asks before any pan stop: pan and tilt keep moving unless that frame stops them too "
        "[ptz-stop-zoom-only]"}},
      {"clean: speed records with one stop for all",
       N + "  - command: {code: 16, speed: 0, frame: \"A0\"}\n"
           "  - command: {code: 16, speed: 5, frame: \"A5\"}\n"
           "  - command: {code: 18, speed: 0, frame: \"A0\"}\n",
       false,
       {}},

      // The capability document.
      {"clean: 60 images fit the document", N + images(60), false, {}},
      {"a document too long for the driver's buffer",
       N + images(70) + "  - aux: \"end\"\n",
       false,
       {"t.yaml:68:5: error: the capability document needs 4400 characters, 305 more than the 4095 "
        "that the driver's buffer holds: the last 5 elements (ids 1065, 1066, 1067, 1068, 1069) "
        "and "
        "1 aux text are left out [document-too-long]"}},
      {"clean: quotes in the interface text", N + "  - interface: \"RS485:it's\"\n", false, {}},
      {"markup in texts",
       N + "  - interface: \"RS<485:9600\"\n  - aux: \"it's\"\n"
           "  - element: {pos: [0, 0], kind: button, text: \"a&b\"}\n"
           "  - element: {pos: [1, 0], kind: button, softkey: true, text: \"<b>\"}\n"
           "  - aux: \"say \\\"x\\\"\"\n",
       false,
       {"t.yaml:3:5: error: interface type 'RS<485' holds a '<': " + markup,
        "t.yaml:4:5: error: aux text 'it's' holds an apostrophe: " + markup,
        "t.yaml:5:48: error: icon name 'a&b' holds an '&': " + markup,
        "t.yaml:6:63: error: soft key label '<b>' holds a '<': " + markup,
        "t.yaml:7:5: warning: aux text 'say \"x\"' holds a double quote: the driver writes it "
        "unescaped between single quotes; hosts that quote attributes again misread it "
        "[document-quote]"}},
      {"texts shown in UTF-8, control bytes escaped",
       N + "  - aux: \"caf\\xE9 <\\x1B[2J\\x85\"\n",
       false,
       {"t.yaml:3:5: error: aux text 'caf\u00E9 <\\x1B[2J\\x85' holds a '<': " + markup}},
      {"element texts that read like labels become icon names",
       N + "  - element: {pos: [0, 0], kind: button, text: \"Full screen\"}\n" +
           "  - element: {pos: [1, 0], kind: check, text: \"Stop\\0\"}\n" +
           "  - element: {pos: [2, 0], kind: button, text: \"\\xC9cran\"}\n" +
           "  - element: {pos: [3, 0], kind: button, text: \"a b\"}\n",
       false,
       {"t.yaml:3:48: warning: element text 'Full screen' reads like a label, but the driver makes "
        "it the icon name (icon='Full screen'): an element text of 11 bytes or fewer, a written "
        "zero byte included, is an icon name; a label goes into an aux text just before the "
        "element (or make the element a soft key, whose text is its label) [icon-name-label]",
        "t.yaml:4:47: warning: element text 'Stop' reads like a label, but the driver makes it "
        "the icon name (icon='Stop'): an element text of 11 bytes or fewer, a written zero byte "
        "included, is an icon name; a label goes into an aux text just before the element (or "
        "make the element a soft key, whose text is its label) [icon-name-label]",
        "t.yaml:5:48: warning: element text '\u00C9cran' reads like a label, but the driver "
        "makes it the icon name (icon='\u00C9cran'): an element text of 11 bytes or fewer, a "
        "written zero byte included, is an icon name; a label goes into an aux text just before "
        "the element (or make the element a soft key, whose text is its label) [icon-name-label]",
        "t.yaml:6:48: warning: element text 'a b' reads like a label, but the driver makes it the "
        "icon name (icon='a b'): an element text of 11 bytes or fewer, a written zero byte "
        "included, is an icon name; a label goes into an aux text just before the element (or "
        "make the element a soft key, whose text is its label) [icon-name-label]"}},
      {"clean: icon names, labels in aux texts and soft keys",
       N + "  - element: {pos: [0, 0], kind: button, text: \"up\"}\n" +
           "  - element: {pos: [1, 0], kind: button, text: \"zoom-in\\0\"}\n" +
           "  - aux: \"Full screen\"\n  - element: {pos: [2, 0], kind: button, text: \"full\"}\n" +
           "  - element: {pos: [3, 0], kind: button, softkey: true, text: \"Full screen\"}\n" +
           "  - element: {pos: [4, 0], kind: image}\n",
       false,
       {}},
      {"element texts of 12 bytes and more",
       N + "  - element: {pos: [0, 0], kind: button, text: \"Zoom in fast\"}\n" +
           "  - element: {pos: [1, 0], kind: button, text: \"full-screen\\0\"}\n",
       false,
       {"t.yaml:3:48: warning: element text 'Zoom in fast' (12 bytes) is neither icon name nor "
        "label: from 12 bytes on the document shows nothing of it, and kxdll_getIcon hands it "
        "out as image bytes; a label goes into an aux text just before the element (or make the "
        "element a soft key, whose text is its label) [element-text-unused]",
        "t.yaml:4:48: warning: element text 'full-screen' (12 bytes) is neither icon name nor "
        "label: from 12 bytes on the document shows nothing of it, and kxdll_getIcon hands it "
        "out as image bytes; a label goes into an aux text just before the element (or make the "
        "element a soft key, whose text is its label) [element-text-unused]"}},
      {"clean: a soft key label of 63 characters",
       N + "  - element: {pos: [0, 0], kind: button, softkey: true, text: \"" + repeat("L", 63) +
           "\"}\n",
       false,
       {}},
      {"a soft key label of 64 characters",
       N + "  - element: {pos: [0, 0], kind: button, softkey: true, text: \"" + repeat("L", 64) +
           "\"}\n",
       false,
       {"t.yaml:3:63: warning: soft key label of 64 characters: the driver cuts it to its first 63 "
        "[text-too-long]"}},
      {"interface texts of 64 characters",
       N + "  - interface: \"" + repeat("T", 64) + ":" + repeat("S", 64) + "\"\n",
       false,
       {"t.yaml:3:5: warning: interface type of 64 characters: the driver cuts it to its first 63 "
        "[text-too-long]",
        "t.yaml:3:5: warning: interface settings of 64 characters: the driver cuts them to their "
        "first 63 [text-too-long]"}},
      {"clean: interface texts of 63 characters",
       N + "  - interface: \"" + repeat("T", 63) + ":" + repeat("S", 63) + "\"\n",
       false,
       {}},
      {"an interface text without a colon",
       N + "  - interface: \"RS485\"\n",
       false,
       {"t.yaml:3:5: warning: interface text 'RS485' has no colon: the document gets it whole as "
        "the type and empty settings; write it as type:settings [interface-format]"}},
      {"interface settings of two words",
       N + "  - interface: \"RS485: 9600 8N1\"\n",
       false,
       {"t.yaml:3:5: warning: interface settings '9600 8N1': only the first word, '9600', goes "
        "into the document [interface-format]"}},
      {"clean: image bytes where they belong, a text label",
       N + "  - element: {pos: [0, 0], kind: button, image: \"" + hexBytes(12, "89") +
           "\"}\n"
           "  - element: {pos: [1, 0], kind: button, softkey: true, text: \"Menu\"}\n",
       false,
       {}},
      {"image bytes in a soft key and a short button",
       N + "  - element: {pos: [0, 0], kind: button, softkey: true, image: \"89 50 4E 47\"}\n"
           "  - element: {pos: [1, 0], kind: button, image: \"89 50\"}\n",
       false,
       {"t.yaml:3:64: error: soft key carries 4 image bytes, but a soft key's bytes are its label: "
        "the document shows them as label='...' [image-as-text]",
        "t.yaml:4:49: error: element with a payload of 6 bytes carries image bytes, but below 16 "
        "payload bytes the driver reads them as an icon name and puts them into the document as "
        "icon='...' [image-as-text]"}},
      {"a binary soft key with image bytes",
       "00 04 43 61 6D 00 0A 06 00 00 10 01 01 02",
       true,
       {"t.kxd:0x0006: error: soft key carries 2 image bytes, but a soft key's bytes are its "
        "label: "
        "the document shows them as label='...' [image-as-text]"}},
      {"an aux text before a soft key",
       N + "  - aux: \"Zoom\"\n  - element: {pos: [0, 0], kind: button, softkey: true, text: "
           "\"Z\"}\n",
       false,
       {"t.yaml:3:5: warning: aux text 'Zoom' stands before a soft key, which drops it: it is "
        "printed nowhere [aux-dropped]"}},

      // Radio buttons and button runs.
      {"clean: a radio group of two, one run each",
       N + "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: radio, "
           "group: 1}\n"
           "  - command: {code: 104, frame: \"A1\"}\n  - element: {pos: [1, 0], kind: radio, "
           "group: 1}\n",
       false,
       {}},
      {"a radio button before any button record",
       N + "  - element: {pos: [0, 0], kind: radio, group: 1}\n"
           "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [1, 0], kind: radio, "
           "group: 1}\n",
       false,
       {"t.yaml:3:5: error: radio button before any button record: its id 0:0 names no button "
        "command of its own, and no event finds its group entry [radio-before-buttons]"}},
      {"a radio button with a parametrised command's id",
       N + "  - command: {code: 102, frame: \"00 00\"}\n  - value: {code: 70, bit: 0, mask: "
           "\"FF\"}\n"
           "  - element: {pos: [0, 0], kind: radio, group: 1}\n"
           "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [1, 0], kind: radio, "
           "group: 1}\n",
       false,
       {"t.yaml:5:5: error: radio button ind-70 follows the value field of command 70: its events "
        "run that command and never reset the other buttons of group 1 [radio-never-resets]"}},
      {"two radio buttons of one group on one run",
       N + "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: radio, "
           "group: 1}\n"
           "  - element: {pos: [1, 0], kind: radio, group: 1}\n",
       false,
       {"t.yaml:4:5: error: pressing radio button 0:1 never resets the group 1 radio button at "
        "t.yaml:5:5 (0:1) [radio-never-resets]",
        "t.yaml:5:5: error: pressing radio button 0:1 never resets the group 1 radio button at "
        "t.yaml:4:5 (0:1) [radio-never-resets]",
        "t.yaml:5:5: warning: this element has the id 0:1 of the element at t.yaml:4:5: both "
        "follow "
        "the same run of button records, so both send command 0 [shared-run]"}},
      {"a radio button that resets another group",
       N + "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: radio, "
           "group: 1}\n"
           "  - element: {pos: [1, 0], kind: radio, group: 2}\n"
           "  - command: {code: 104, frame: \"A1\"}\n  - element: {pos: [2, 0], kind: radio, "
           "group: 2}\n"
           "  - command: {code: 104, frame: \"A2\"}\n  - element: {pos: [3, 0], kind: radio, "
           "group: 1}\n",
       false,
       {"t.yaml:5:5: error: pressing radio button 0:1 never resets the group 2 radio button at "
        "t.yaml:7:5 (1:1) [radio-never-resets]",
        "t.yaml:5:5: error: pressing radio button 0:1 of group 2 resets the element numbered 2 of "
        "group 1: an earlier radio button of group 1 has the same command number "
        "[radio-wrong-group]",
        "t.yaml:5:5: warning: this element has the id 0:1 of the element at t.yaml:4:5: both "
        "follow "
        "the same run of button records, so both send command 0 [shared-run]"}},
      {"a radio group of one",
       N + "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: radio, "
           "group: 3}\n",
       false,
       {"t.yaml:4:5: warning: radio button 0:1 is the only one of group 3: pressing it never "
        "resets "
        "anything [radio-alone]"}},
      {"257 radio buttons",
       N + repeat("  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: "
                  "radio, group: 1}\n",
                  257),
       false,
       {"t.yaml:112:5: error: the capability document needs 19220 characters, 15125 more than the "
        "4095 that the driver's buffer holds: the last 203 elements (ids 54:1, 55:1, 56:1, 57:1, "
        "..., 256:1) are left out [document-too-long]",
        "t.yaml:516:5: error: radio button number 257: the driver registers only the first 256, so "
        "from this one on no radio button is ever reset [radio-overflow]"}},
      {"256 radio buttons are all registered",
       N + repeat("  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: "
                  "radio, group: 1}\n",
                  256),
       false,
       {"t.yaml:112:5: error: the capability document needs 19145 characters, 15050 more than the "
        "4095 that the driver's buffer holds: the last 202 elements (ids 54:1, 55:1, 56:1, 57:1, "
        "..., 255:1) are left out [document-too-long]"}},
      {"two buttons on one run",
       N + "  - command: {code: 104, frame: \"A0\"}\n  - element: {pos: [0, 0], kind: button}\n"
           "  - element: {pos: [1, 0], kind: button}\n",
       false,
       {"t.yaml:5:5: warning: this element has the id 0:1 of the element at t.yaml:4:5: both "
        "follow "
        "the same run of button records, so both send command 0 [shared-run]"}},
      {"clean: a two-command button",
       N + "  - command: {code: 104, frame: \"A0\"}\n"
           "  - command: {code: 104, frame: \"A1\"}\n  - element: {pos: [0, 0], kind: button}\n",
       false,
       {}},
  };
}

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, GivesExactlyItsFindings) {
  const CheckCase& c = GetParam();
  Lines got = c.binary ? kxdtest::binaryFindings(c.input) : kxdtest::sourceFindings(c.input);
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, CheckTable, ::testing::ValuesIn(cases()));

}  // namespace
