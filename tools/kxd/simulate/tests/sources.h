// Descriptor sources the simulator's tests share: one per record class,
// each small enough to check its frames by hand.
#ifndef KXD_SIMULATE_TESTS_SOURCES_H
#define KXD_SIMULATE_TESTS_SOURCES_H

namespace kxsimtest {

// Numbered (3, 101, 104), fixed (33) and speed (19) records; no checksum,
// no address. Two button commands share one frame; the second record of a
// fixed tag and the second record of one speed are never sent.
inline const char* const kNumbered = R"(records:
  - name: "Numbered\0"
  - command: {code: 3, frame: "31"}
  - command: {code: 3, frame: "32 33"}
  - command: {code: 101, frame: "B0 01"}
  - command: {code: 101, frame: "B0 02"}
  - command: {code: 104, frame: "C0 01"}
  - command: {code: 104, frame: "A0 00"}
  - command: {code: 104, frame: "C0 02"}
  - command: {code: 104, frame: "A0 00"}
  - command: {code: 33, frame: "D1 33"}
  - command: {code: 33, frame: "D2 33"}
  - command: {code: 19, speed: -50, frame: "F1 01"}
  - command: {code: 19, speed: 50, frame: "F1 02"}
  - command: {code: 19, speed: 50, frame: "F1 03"}
)";

// A Pelco-D style camera: sum of bytes 1 to 5, the address in byte 1, stop,
// go to preset through template 102 and value field 70, and template moves
// with pan and tilt speeds 0..100 -> 0..63 and a zoom without speeds.
inline const char* const kPelco = R"(records:
  - name: "Pelco\0"
  - settings: {checksum: sum, first: 1}
  - address: {span: -16, mask: "00 FF"}
  - command: {code: 32, frame: "FF 00 00 00 00 00 00"}
  - command: {code: 102, frame: "FF 00 00 07 00 00 00"}
  - value: {code: 70, bit: 8, mask: "FF"}
  - command: {code: 103, frame: "FF 00 00 03 00 00 00"}
  - value: {code: 71, bit: 8, mask: "FF"}
  - ptzTemplate: "FF 00 00 00 00 00 00"
  - panAxis: {input: [0, 100], output: [0, 63], bit: 16, mask: "3F", directionBit: 24,
              negative: "04", positive: "02"}
  - tiltAxis: {input: [0, 100], output: [0, 63], bit: 8, mask: "3F", directionBit: 24,
               negative: "10", positive: "08"}
  - zoomAxis: {input: [0, 100], output: [0, 0], bit: 0, mask: "", directionBit: 24,
               negative: "40", positive: "20"}
)";

// BCD numbers and one-based counting, for values and for the address in
// byte 2; no checksum.
inline const char* const kBcd = R"(records:
  - name: "Bcd\0"
  - settings: {bcd: true}
  - address: {span: -24, mask: "FF", oneBased: true}
  - command: {code: 102, frame: "A0 00 00"}
  - value: {code: 70, bit: 8, mask: "FF", oneBased: true}
)";

// Table-mode moves: ready-made frames per axis and speed, no template.
inline const char* const kTable = R"(records:
  - name: "Table\0"
  - command: {code: 16, speed: -100, frame: "E0 04 64"}
  - command: {code: 16, speed: -30, frame: "E0 04 1E"}
  - command: {code: 16, speed: 0, frame: "E0 00 00"}
  - command: {code: 16, speed: 30, frame: "E0 02 1E"}
  - command: {code: 16, speed: 100, frame: "E0 02 64"}
  - command: {code: 17, speed: 50, frame: "E0 08 32"}
  - command: {code: 18, speed: 100, frame: "E0 20 00"}
  - command: {code: 18, speed: -100, frame: "E0 40 00"}
)";

// The address in the low nibble of byte 0 (frames of two lengths).
inline const char* const kNibbleAddress = R"(records:
  - name: "Nibble\0"
  - address: {span: -8, mask: "0F"}
  - command: {code: 33, frame: "80 01 04 38 02 FF"}
  - command: {code: 32, frame: "80 01 06 01 FF"}
)";

// A 9-bit address over bytes 0 and 1.
inline const char* const kWideAddress = R"(records:
  - name: "Wide\0"
  - address: {span: -9, mask: "01 FF"}
  - command: {code: 33, frame: "00 00 C0"}
)";

// A panel: two buttons that move while pressed and stop on release, and a
// preset button after a value field (its element id is ind-70).
inline const char* const kPanel = R"(records:
  - name: "Panel\0"
  - settings: {checksum: sum, first: 1}
  - address: {span: -16, mask: "00 FF"}
  - command: {code: 104, frame: "FF 00 00 08 00 20 00"}
  - command: {code: 104, frame: "FF 00 00 00 00 00 00"}
  - element: {pos: [0, 0], kind: button, text: "up"}
  - command: {code: 104, frame: "FF 00 00 10 00 20 00"}
  - command: {code: 104, frame: "FF 00 00 00 00 00 00"}
  - element: {pos: [1, 0], kind: button, text: "down"}
  - command: {code: 102, frame: "FF 00 00 07 00 00 00"}
  - value: {code: 70, bit: 8, mask: "FF"}
  - element: {pos: [2, 0], kind: button, text: "preset"}
)";

// A multiplexer: inputs 1 to 16 in a nibble of byte 1, the address in the
// high nibble of byte 0, an XOR over the whole frame, power on and off.
inline const char* const kMux = R"(records:
  - name: "Mux\0"
  - settings: {checksum: xor}
  - address: {span: -8, mask: "F0"}
  - command: {code: 101, frame: "00 A0 00 00"}
  - value: {code: 69, bit: 16, mask: "0F", oneBased: true}
  - command: {code: 36, frame: "00 B0 01 00"}
  - command: {code: 37, frame: "00 B0 00 00"}
)";

// A VISCA style camera: the address in byte 0 (8x), pan and tilt speeds
// 1..24 and 1..20 with direction bytes of their own, zoom from ready-made
// frames, presets by template; frames of 9, 7 and 6 bytes, no checksum.
inline const char* const kVisca = R"(records:
  - name: "Visca\0"
  - address: {span: -8, mask: "07"}
  - ptzTemplate: "80 01 06 01 00 00 00 00 FF"
  - panAxis: {input: [1, 100], output: [1, 24], byte: 4, directionByte: 6, of: 9, mask: "FF",
              negative: "01", stop: "03", positive: "02"}
  - tiltAxis: {input: [1, 100], output: [1, 20], byte: 5, directionByte: 7, of: 9, mask: "FF",
               negative: "02", stop: "03", positive: "01"}
  - command: {code: 18, speed: 0, frame: "80 01 04 07 00 FF"}
  - command: {code: 18, speed: 50, frame: "80 01 04 07 23 FF"}
  - command: {code: 18, speed: 100, frame: "80 01 04 07 27 FF"}
  - command: {code: 18, speed: -50, frame: "80 01 04 07 33 FF"}
  - command: {code: 18, speed: -100, frame: "80 01 04 07 37 FF"}
  - command: {code: 102, frame: "80 01 04 3F 02 00 FF"}
  - value: {code: 70, byte: 5, of: 7, mask: "FF"}
  - command: {code: 103, frame: "80 01 04 3F 01 00 FF"}
  - value: {code: 71, byte: 5, of: 7, mask: "FF"}
)";

// Every source above, with the file name it is compiled to.
struct FixtureSource {
  const char* stem;
  const char* source;
};
inline const FixtureSource kFixtureSources[] = {
    {"numbered", kNumbered},    {"pelco", kPelco},      {"bcd", kBcd},     {"table", kTable},
    {"nibble", kNibbleAddress}, {"wide", kWideAddress}, {"panel", kPanel}, {"mux", kMux},
    {"visca", kVisca},
};

}  // namespace kxsimtest

#endif
